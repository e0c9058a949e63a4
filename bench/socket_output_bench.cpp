// How fast the door sends a large ANSI screen to a caller on a socket pair,
// beside cat of the same file into the same kind of socket pair.
//
//     socket_output_bench [megabytes, default 20] [rounds, default 7]
#include <algorithm>
#include <cstdlib>

#include "bench/output_bench.h"

int main(int argc, char** argv) {
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 20.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    return bench::compare_with_cat(bench::Kind::stream_socket,
                                   "ANSI screen to a caller on a socket pair, MB/s", megabytes,
                                   rounds);
}
