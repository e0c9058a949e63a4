// How fast the door sends a large ANSI screen to a caller on a socket pair,
// beside cat of the same file into the same kind of socket pair; both
// started for each round and timed from their exec.
//
//     socket_output_bench [headless | sysop | watcher | utf8, default all]
//                         [megabytes, default 20] [rounds, default 7]
//
// "headless": no terminal and no watcher; "sysop": the door paints its own
// terminal (a pseudo-terminal); "watcher": headless with `pollwick watch`
// attached (timed from the caller's first byte to its last, cat too);
// "utf8": headless, the caller's terminal takes UTF-8.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "bench/output_bench.h"

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "all";
    const double megabytes = argc > 2 ? std::atof(argv[2]) : 20.0;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    using bench::Onlooker;
    struct Named {
        const char* name;
        bench::Variant variant;
    };
    const Named variants[] = {
        {"headless", {bench::Kind::stream_socket, Onlooker::none, false}},
        {"sysop", {bench::Kind::stream_socket, Onlooker::sysop, false}},
        {"watcher", {bench::Kind::stream_socket, Onlooker::watcher, false}},
        {"utf8", {bench::Kind::stream_socket, Onlooker::none, true}},
    };
    int code = 0;
    for (const Named& v : variants)
        if (which == "all" || which == v.name)
            code |= bench::compare_with_cat(v.variant, "a socket pair", megabytes, rounds);
    return code;
}
