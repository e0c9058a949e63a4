// How fast the door sends a large ANSI screen to a caller on a raw
// pseudo-terminal (the door's standard input and output), beside cat of the
// same file into the same kind of pty; both started for each round and
// timed from their exec.
//
//     pty_output_bench [megabytes, default 20] [rounds, default 5]
#include <algorithm>
#include <cstdlib>

#include "bench/output_bench.h"

int main(int argc, char** argv) {
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 20.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    return bench::compare_with_cat({bench::Kind::raw_pty, bench::Onlooker::none, false},
                                   "a raw pty", megabytes, rounds);
}
