// Sixteen nodes changing votes at once, each in a booth of its own, against
// one node alone making the same changes, in the same run: where the booths'
// files allow it (a change to a choice that takes the same room), the nodes
// do not wait for one another.
//
//     parallel_change_bench [rounds, default 5] [changes per node, default 20]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/booths/files.h"
#include "bench/booth_bench.h"
#include "bench/ratio.h"

namespace {

constexpr int node_count = 16;
constexpr int votes_per_booth = 100'000;

std::string booth(int node) {
    return "Booth" + std::to_string(node) + ".vtd";
}

// One node: voted_yet, then a change between choices 3 and 4, many times.
void changes(int node, int count) {
    const booths::Caller voter = bench::caller(bench::voter_name(votes_per_booth / 2 + 2));
    const std::string vtd = booth(node);
    for (int i = 0; i < count; ++i) {
        const booths::VotesScan scan = booths::has_voted(voter, vtd);
        if (scan.voted != booths::Voted::yes) std::_Exit(2);
        if (booths::change_vote_file(voter, vtd, i % 2 == 0 ? 4 : 3, scan) != booths::Code::none)
            std::_Exit(3);
    }
}

// nodes processes at once, node n in booth n; milliseconds until all are done.
double run_nodes(int nodes, int count) {
    return bench::milliseconds_of([&] {
        std::vector<pid_t> pids;
        for (int node = 0; node < nodes; ++node) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                changes(node, count);
                std::_Exit(0);
            }
            pids.push_back(pid);
        }
        for (pid_t pid : pids) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    bench::ScratchBooths scratch;
    for (int node = 0; node < node_count; ++node)
        bench::write_votes(booth(node).c_str(), votes_per_booth);

    bench::Samples sixteen, one;
    for (int i = 0; i < rounds; ++i) {
        sixteen.add(run_nodes(node_count, count));
        one.add(run_nodes(1, count));
    }
    std::printf("%d changes per node, booths of %d votes\n", count, votes_per_booth);
    bench::report("16 nodes changing votes in 16 different booths, ms", "ms", sixteen,
                  "1 node making the same changes", one, true);
    return 0;
}
