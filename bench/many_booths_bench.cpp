// A board of 40,000 booths: the listing's first page (from the menu key to
// the first pause, the index read and the page drawn), a later page (from
// one pause to the next), and choosing the last booth at the prompt (from
// the number typed to the selection made), in a local session drawn by the
// door's emulator; against `wc -l` of the index in the same run.
//
//     many_booths_bench [rounds, default 7]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/booth_bench.h"
#include "bench/booth_session.h"
#include "bench/ratio.h"

namespace {

using bench::Clock;
using bench::ms;
constexpr int board_size = 40'000;

// Booth n: subject "Booth n", definition file "Bn.dat"; every other booth
// has votes, as on a board in use.
void make_board() {
    std::string index;
    for (int n = 1; n <= board_size; ++n) {
        const std::string base = "B" + std::to_string(n);
        index += "Booth " + std::to_string(n) + "\r\n" + base + ".dat\r\n";
        std::FILE* definition = std::fopen((base + ".dat").c_str(), "wb");
        std::fputs("0\r\n12/21/1996\r\n0\r\nNight Owl\r\nWhich?\r\nYes\r\nNo\r\n", definition);
        std::fclose(definition);
        if (n % 2 == 0) bench::write_votes((base + ".vtd").c_str(), 3);
    }
    std::FILE* out = std::fopen("booths.dat", "wb");
    std::fwrite(index.data(), 1, index.size(), out);
    std::fclose(out);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    bench::ScratchBooths scratch;
    make_board();
    bench::TimedConsole console;
    bench::local_session(console);
    const std::string wc = "wc -l booths.dat >/dev/null";
    constexpr int pages = (board_size + 35) / 36;

    bench::Samples first_page, later_page, choose, wc_lines;
    for (int round = 0; round < rounds; ++round) {
        console.taken.clear();
        console.keys.assign(pages - 1, '\r');
        const Clock::time_point start = Clock::now();
        if (list_booth() != board_size) return 1;
        first_page.add(ms(start, console.taken.front()));
        later_page.add(ms(console.taken[pages / 2 - 1], console.taken[pages / 2]));

        const std::string typed = std::to_string(board_size) + "\r";
        console.keys.assign(typed.begin(), typed.end());
        console.taken.clear();
        if (get_filename(board_size) != 1 || std::strcmp(data_filename, "B40000.dat") != 0)
            return 1;
        choose.add(ms(console.taken.back(), Clock::now()));
        wc_lines.add(bench::milliseconds_of([&] {
            if (std::system(wc.c_str()) != 0) std::exit(1);
        }));
    }
    bench::report("40,000 booths: the listing's first page, ms", "ms", first_page,
                  "wc -l booths.dat", wc_lines, true);
    bench::report("40,000 booths: a later page of the listing, ms", "ms", later_page,
                  "wc -l booths.dat", wc_lines, true);
    bench::report("40,000 booths: choosing booth 40000 after the listing, ms", "ms", choose,
                  "wc -l booths.dat", wc_lines, true);
    return 0;
}
