/*
 * Finds the choice a caller has stored in a votes file, reading line by line and stopping at the
 * first record that is theirs.
 */
#include "app/boothvoter.h"

#include <fcntl.h>

#include "app/boothfs.h"
#include "app/boothrecords.h"

namespace booths {

std::optional<int> voters_choice(const Caller& caller, std::string_view vtd) {
    const Acting as(caller);
    if (!io::valid_votes_name(vtd)) return std::nullopt;
    const io::Fd fd = io::open_file(vtd, O_RDONLY);
    if (!fd) return std::nullopt;
    const std::string_view voter = caller.name;
    io::LineReader reader(fd, vtd);
    while (const auto line = reader.next()) {
        const auto record = io::parse_vote(*line);
        if (!record || !io::is_record_of(*record, voter)) continue;
        // A voter whose name starts with digits has them read into the number.
        if (record->name == voter) return static_cast<int>(record->vote);
        // For voter "7up" with choice 3, "37up" parses as 37 and "up"; cutting the voter's three
        // characters off the text leaves "3".
        int vote = 0;
        for (const char c : record->text.substr(0, record->text.size() - voter.size()))
            vote = vote * 10 + (c - '0');
        return vote;
    }
    return std::nullopt;
}

} // namespace booths
