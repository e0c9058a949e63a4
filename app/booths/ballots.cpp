#include "app/booths/ballots.h"

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>

#include "app/booths/io.h"
#include "app/booths/records.h"

namespace booths {

namespace {

// What one caller has picked so far.
struct Picked {
    std::uint32_t choices = 0; // bit k - 1: choice k
    int count = 0;
};

// Looked up by the record's name in place, without a copy for every line.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
        return std::hash<std::string_view>{}(name);
    }
};
using Callers = std::unordered_map<std::string, Picked, NameHash, std::equal_to<>>;

// Whether the pick of choice vote counts for this caller; records it if so.
bool take(Picked& picked, std::int64_t vote, int picks, std::size_t choices) {
    if (vote < 1 || vote > static_cast<std::int64_t>(choices) || picked.count >= picks)
        return false;
    const std::uint32_t bit = std::uint32_t{1} << (vote - 1);
    if ((picked.choices & bit) != 0) return false;
    picked.choices |= bit;
    ++picked.count;
    return true;
}

// The choice a record of own holds: for a name beginning with digits, the
// number is the digits before the name.
std::int64_t own_vote(const io::VoteRecord& record, std::string_view own) {
    if (record.name == own) return record.vote;
    std::int64_t vote = 0;
    for (const char c : record.text.substr(0, record.text.size() - own.size()))
        vote = vote * 10 + (c - '0');
    return vote;
}

class Count {
  public:
    Count(Ballots& ballots, int picks, std::size_t choices, std::string_view own)
        : ballots_(ballots), picks_(picks), choices_(std::min(choices, choices_max)), own_(own) {}

    void record(const io::VoteRecord& record) {
        ++ballots_.records;
        auto found = callers_.find(record.name);
        if (found == callers_.end()) {
            found = callers_.emplace(std::string(record.name), Picked{}).first;
            ++ballots_.voters;
        }
        if (take(found->second, record.vote, picks_, choices_))
            ++ballots_.counts[static_cast<std::size_t>(record.vote - 1)];
        else
            ++ballots_.other;
        if (!own_.empty() && io::is_record_of(record, own_))
            take(own_picked_, own_vote(record, own_), picks_, choices_);
    }
    void finish() { ballots_.own = own_picked_.choices; }

  private:
    Ballots& ballots_;
    int picks_;
    std::size_t choices_;
    std::string_view own_;
    Callers callers_;
    Picked own_picked_;
};

} // namespace

Ballots count_ballots(std::string_view vtd, int picks, std::size_t choices, std::string_view own) {
    if (!io::valid_votes_name(vtd)) return {};
    const io::Fd fd = io::open_shared(vtd);
    if (!fd) return {};
    return io::count_ballots_from(fd, vtd, picks, choices, own);
}

Ballots io::count_ballots_from(const Fd& fd, std::string_view path, int picks, std::size_t choices,
                               std::string_view own) {
    Ballots ballots;
    ballots.found = true;
    Count count(ballots, picks, choices, own);
    LineReader reader(fd, path);
    while (const auto line = reader.next())
        if (const auto record = parse_vote(*line)) count.record(*record);
    count.finish();
    ballots.whole = !reader.failed();
    return ballots;
}

} // namespace booths
