#include "app/booths/voter.h"

#include <fcntl.h>

#include "app/booths/io.h"
#include "app/booths/records.h"

namespace booths {

namespace {

// The vote a record of voter holds; a voter whose name starts with digits
// has them read into the number.
int vote_of(const io::VoteRecord& record, std::string_view voter) {
    if (record.name == voter) return static_cast<int>(record.vote);
    int vote = 0;
    for (const char c : record.text.substr(0, record.text.size() - voter.size()))
        vote = vote * 10 + (c - '0');
    return vote;
}

// The caller's records' votes, the first one alone unless all.
std::vector<int> choices_of(const Caller& caller, std::string_view vtd, bool all) {
    const Acting as(caller);
    std::vector<int> choices;
    if (!io::valid_votes_name(vtd)) return choices;
    const io::Fd fd = io::open_file(vtd, O_RDONLY);
    if (!fd) return choices;
    const std::string_view voter = caller.name;
    io::LineReader reader(fd, vtd);
    while (const auto line = reader.next()) {
        const auto record = io::parse_vote(*line);
        if (!record || !io::is_record_of(*record, voter)) continue;
        choices.push_back(vote_of(*record, voter));
        if (!all) break;
    }
    return choices;
}

} // namespace

std::optional<int> voters_choice(const Caller& caller, std::string_view vtd) {
    const std::vector<int> first = choices_of(caller, vtd, false);
    if (first.empty()) return std::nullopt;
    return first.front();
}

std::vector<int> voters_choices(const Caller& caller, std::string_view vtd) {
    return choices_of(caller, vtd, true);
}

} // namespace booths
