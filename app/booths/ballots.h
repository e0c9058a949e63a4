#pragma once
// The counts of a booth whose callers may pick several choices. Each caller
// counts once among the voters and once for each choice picked, so a share
// is of the voters, and the shares of a booth may add up to more than 100.
// A booth of one answer a caller keeps the seed's tally (tally_votes).
#include <array>
#include <cstdint>
#include <string_view>

#include "app/booths/files.h"
#include "host/fd.h"

namespace booths {

struct Ballots {
    bool found = false;                             // false: no votes file, hence no votes
    bool whole = false;                             // the file was read to its end
    std::int64_t records = 0;                       // every record in the file
    std::int64_t voters = 0;                        // the callers with a record, each once
    std::int64_t other = 0;                         // records that count for no choice
    std::array<std::int64_t, choices_max> counts{}; // counts[k - 1]: callers who picked k
    std::uint32_t own = 0; // bit k - 1: the caller asked about picked choice k
};

// One pass over the votes file. A caller's records count in the file's
// order, each for its choice (1 to choices) when the caller has not picked
// it already and has picked fewer than picks; any other record (a number
// for no choice, a choice repeated, one past the picks) counts for no
// choice, so a damaged file never gives a caller more than picks choices
// nor a choice more than once. Callers are told apart by the name as the
// seed reads it back. own names a caller whose picks are marked (empty:
// none); a name beginning with digits is recognised as voted_yet does.
Ballots count_ballots(std::string_view vtd, int picks, std::size_t choices,
                      std::string_view own = {});

namespace io {
// The same on a file the caller has opened (and locked).
Ballots count_ballots_from(const host::Fd& fd, std::string_view path, int picks,
                           std::size_t choices, std::string_view own = {});
} // namespace io

} // namespace booths
