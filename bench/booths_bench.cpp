// The results of a booth of 1,000,000 votes (the tally) and the look for a
// voter who has not voted, against `wc -l` on the same file: each should
// cost about one sequential read.
//
//     booths_bench [rounds, default 9]
#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/booths/files.h"
#include "bench/booth_bench.h"
#include "bench/ratio.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    bench::ScratchBooths scratch;
    constexpr const char* votes_file = "Bigbooth.vtd";
    bench::write_votes(votes_file, 1'000'000);
    const booths::Caller nobody = bench::caller("Nobody Here");
    const std::string wc = std::string("wc -l ") + votes_file + " >/dev/null";

    bench::Samples tally, voted_yet, wc_lines;
    std::int64_t total = 0;
    for (int i = 0; i < rounds; ++i) {
        tally.add(bench::milliseconds_of([&] { total = booths::tally_votes(votes_file).total; }));
        voted_yet.add(bench::milliseconds_of([&] { (void)booths::has_voted(nobody, votes_file); }));
        wc_lines.add(bench::milliseconds_of([&] {
            if (std::system(wc.c_str()) != 0) std::exit(1);
        }));
    }
    if (total != 1'000'000) return 1;
    bench::report("results (tally) of a 1,000,000-vote booth, ms", "ms", tally, "wc -l", wc_lines,
                  true);
    bench::report("voted_yet for a caller not in a 1,000,000-vote booth, ms", "ms", voted_yet,
                  "wc -l", wc_lines, true);
    return 0;
}
