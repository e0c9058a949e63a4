// A votes file over any bytes and any caller: the tally counts what the
// line rule and the record rule find, and a change of vote rewrites only
// the caller's records, every other record keeping its number and name.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/booths/files.h"
#include "app/booths/records.h"
#include "booth_support.h"
#include "door/orb.h"

namespace {

using booths::io::VoteRecord;

constexpr const char* votes_file = "fuzz.vtd";

// Owns its strings, because check_change builds a list from the temporary that read_file returns,
// and line views into that text would dangle.
struct Record {
    std::int64_t vote;
    std::string name;
    std::string text;
    bool operator==(const Record&) const = default;
};

std::vector<Record> records_of(std::string_view text) {
    std::vector<Record> records;
    for (const std::string_view line : fuzz::model_lines(text)) {
        // A line that parse_vote rejects yields no record, so it adds nothing to the expected
        // total.
        if (const std::optional<VoteRecord> r = booths::io::parse_vote(line))
            records.push_back({r->vote, std::string(r->name), std::string(r->text)});
    }
    return records;
}

bool is_record_of(const Record& record, std::string_view voter) {
    const auto parsed = booths::io::parse_vote(record.text);
    return parsed && booths::io::is_record_of(*parsed, voter);
}

booths::Caller caller;

// The one scan that a vote makes, carried to the change.
booths::VotesScan check_tally(const std::vector<Record>& records, std::string_view voter) {
    booths::Tally expected;
    expected.found = true;
    bool voted = false;
    for (const Record& r : records) {
        ++expected.total;
        if (r.vote >= 1 && r.vote <= 20) ++expected.counts[static_cast<std::size_t>(r.vote - 1)];
        voted = voted || is_record_of(r, voter);
    }
    const booths::Tally tally = booths::tally_votes(votes_file);
    FUZZ_CHECK(tally.found == expected.found && tally.total == expected.total);
    FUZZ_CHECK(tally.counts == expected.counts);
    booths::VotesScan scan = booths::has_voted(caller, votes_file);
    FUZZ_CHECK(scan.voted == (voted ? booths::Voted::yes : booths::Voted::no));
    return scan;
}

// Made in place or rewritten, the change leaves the bytes the rewrite alone does.
void check_change(const std::vector<Record>& before, const std::string& voter, int ansnum,
                  const booths::VotesScan& scan) {
    constexpr const char* copy = "Rewrite.vtd";
    fuzz::write_file(copy, fuzz::read_file(votes_file));
    FUZZ_CHECK(booths::rewrite_voter_records(caller, copy, ansnum) == booths::Code::none);
    FUZZ_CHECK(booths::change_vote_file(caller, votes_file, ansnum, scan) == booths::Code::none);
    FUZZ_CHECK(!booths::io::exists("vtd.tmp"));
    FUZZ_CHECK(fuzz::read_file(votes_file) == fuzz::read_file(copy));
    const std::vector<Record> after = records_of(fuzz::read_file(votes_file));
    const std::string changed = std::to_string(ansnum) + voter;
    // A caller without a record gets one at the end: the vote is never lost.
    const bool added = scan.voted == booths::Voted::no;
    FUZZ_CHECK(after.size() == before.size() + (added ? 1 : 0));
    if (added) FUZZ_CHECK(after.back().text == changed);
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (is_record_of(before[i], voter)) {
            FUZZ_CHECK(after[i].text == changed);
        } else {
            FUZZ_CHECK(after[i].vote == before[i].vote && after[i].name == before[i].name);
        }
    }
}

} // namespace

// The new choice (1-20), the caller's name, then the votes file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::booth_directory().clear();
    FuzzedDataProvider provider(data, size);
    const int ansnum = provider.ConsumeIntegralInRange(1, 20);
    const std::string name = provider.ConsumeRandomLengthString(booths::voter_max);
    caller = booths::caller_named(name, BoothDate{});
    const std::string bytes = provider.ConsumeRemainingBytesAsString();
    const std::string& voter = caller.name;

    fuzz::write_file(votes_file, bytes);
    const std::vector<Record> before = records_of(bytes);
    const booths::VotesScan scan = check_tally(before, voter);
    check_change(before, voter, ansnum, scan);
    return 0;
}
