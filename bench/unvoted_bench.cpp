// MARK_UNVOTED on a board of 40,000 booths and 1,000,000 votes, for a
// caller whose record holds the 20,000 booths they voted on: the listing's
// first page with the record read afresh (the session's first listing) and
// as kept (the listing after it), and a later page, each against the same
// listing without the setting in the same run. Then what a vote pays for
// the record: the vote with the setting, for records of 20,000 and of 100
// booths, and the record's write alone, against the vote without it.
//
//     unvoted_bench [rounds, default 7]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/booths/voter_record.h"
#include "bench/booth_bench.h"
#include "bench/booth_session.h"
#include "bench/ratio.h"

namespace {

using bench::Clock;
using bench::ms;
constexpr int board_size = 40'000;
constexpr int votes_per_booth = 25;
constexpr int pages = (board_size + 35) / 36;

std::string definition(int n) {
    return "B" + std::to_string(n) + ".dat";
}
std::string votes(int n) {
    return "B" + std::to_string(n) + ".vtd";
}

void write_record(const std::string& voter, std::vector<voter_record::Entry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.id < b.id; });
    std::filesystem::create_directory("voted");
    std::FILE* out = std::fopen(voter_record::record_name(voter).c_str(), "wb");
    const std::string text = voter_record::text_of(voter, entries);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
}

// Booth n: "Booth n" in Bn.dat, with 25 votes; Night Owl's among them in
// every even booth, and in the record. Ada's record holds 100 booths.
void make_board() {
    std::string index;
    std::vector<voter_record::Entry> night_owl, ada;
    for (int n = 1; n <= board_size; ++n) {
        index += "Booth " + std::to_string(n) + "\r\n" + definition(n) + "\r\n";
        std::FILE* file = std::fopen(definition(n).c_str(), "wb");
        std::fputs("0\r\n12/21/1996\r\n0\r\nSam Sysop\r\nWhich?\r\nYes\r\nNo\r\n", file);
        std::fclose(file);
        std::FILE* out = std::fopen(votes(n).c_str(), "wb");
        for (int voter = 0; voter < votes_per_booth - 1; ++voter)
            std::fprintf(out, "%d%s\r\n", voter % 2 + 1, bench::voter_name(voter).c_str());
        std::fprintf(out, n % 2 == 0 ? "1Night Owl\r\n" : "2%s\r\n",
                     bench::voter_name(votes_per_booth).c_str());
        std::fclose(out);
        const auto id = voter_record::identify(definition(n));
        if (!id) std::exit(1);
        if (n % 2 == 0) night_owl.push_back({*id, definition(n)});
        if (n % 2 == 0 && n <= 200) ada.push_back({*id, definition(n)});
    }
    std::FILE* out = std::fopen("booths.dat", "wb");
    std::fwrite(index.data(), 1, index.size(), out);
    std::fclose(out);
    write_record("Night Owl", std::move(night_owl));
    write_record("Ada", std::move(ada));
}

struct Listing {
    double first = 0, later = 0;
};
Listing list_all(bench::TimedConsole& console) {
    console.taken.clear();
    console.keys.assign(pages - 1, '\r');
    const Clock::time_point start = Clock::now();
    if (list_booth() != board_size) std::exit(1);
    return {ms(start, console.taken.front()),
            ms(console.taken[pages / 2 - 1], console.taken[pages / 2])};
}

// The vote as the menu casts it: voted_yet's scan, then the append.
double vote_ms(const std::string& voter, int booth) {
    return bench::milliseconds_of([&] {
        const booths::Caller caller = bench::caller(voter);
        const booths::VotesScan scan = booths::has_voted(caller, votes(booth));
        if (booths::append_vote(caller, votes(booth), 1, scan) != booths::Code::none) std::exit(1);
    });
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    bench::ScratchBooths scratch;
    make_board();
    bench::TimedConsole console;
    bench::local_session(console);

    // Each listing measured follows a whole listing, as the first one of a
    // round would not: the selection's table of the booths shown is emptied first.
    list_all(console);
    bench::Samples plain_first, plain_later, cold_first, kept_first, kept_later;
    for (int round = 0; round < rounds; ++round) {
        voter_record::keep(false);
        const Listing plain = list_all(console);
        plain_first.add(plain.first);
        plain_later.add(plain.later);
        voter_record::keep(true); // the session's first listing reads the record
        cold_first.add(list_all(console).first);
        const Listing kept = list_all(console);
        kept_first.add(kept.first);
        kept_later.add(kept.later);
    }
    bench::report("MARK_UNVOTED, 40,000 booths: first page, record of 20,000 read afresh, ms", "ms",
                  cold_first, "the first page without the setting", plain_first, true);
    bench::report("MARK_UNVOTED, 40,000 booths: first page, record as kept, ms", "ms", kept_first,
                  "the first page without the setting", plain_first, true);
    bench::report("MARK_UNVOTED, 40,000 booths: a later page, ms", "ms", kept_later,
                  "a later page without the setting", plain_later, true);

    // Odd booths hold no vote of either caller: one new booth per vote.
    bench::Samples plain_vote, big_vote, small_vote, record_only;
    int booth = 1;
    voter_record::keep(false);
    for (int round = 0; round < rounds; ++round, booth += 2)
        plain_vote.add(vote_ms("Night Owl", booth));
    voter_record::keep(true);
    for (int round = 0; round < rounds; ++round, booth += 2)
        big_vote.add(vote_ms("Night Owl", booth));
    for (int round = 0; round < rounds; ++round, booth += 2) {
        const std::string vtd = votes(booth);
        record_only.add(
            bench::milliseconds_of([&] { voter_record::voted(bench::caller("Night Owl"), vtd); }));
    }
    for (int round = 0; round < rounds; ++round, booth += 2) small_vote.add(vote_ms("Ada", booth));
    bench::report("a vote with MARK_UNVOTED, record of 20,000 booths, ms", "ms", big_vote,
                  "the vote without the setting", plain_vote, true);
    bench::report("a vote with MARK_UNVOTED, record of 100 booths, ms", "ms", small_vote,
                  "the vote without the setting", plain_vote, true);
    bench::report("the record's write alone, record of 20,000 booths, ms", "ms", record_only,
                  "the vote without the setting", plain_vote, true);
    return 0;
}
