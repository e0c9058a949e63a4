// Many nodes on one booth, each vote as the door makes it (voted_yet's one
// scan, then the append or the change that takes it):
// - 16 nodes changing their votes in one booth of 1,000,000 votes, against
//   one node alone making the same changes: each node one session making
//   its changes, then each change in a session of its own;
// - 64 nodes, then 1,000, voting and changing in one booth of 10,000 votes:
//   operations per second in total and each operation's time (p50, p99,
//   the slowest), against one process writing a byte and fdatasync-ing it
//   over and over (the disk's rate of serialised synced changes).
//
//     one_booth_bench [rounds, default 3] [nodes of the last run, default 1000]
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/booths/files.h"
#include "app/booths/vote_scan.h"
#include "bench/booth_bench.h"
#include "bench/booth_session.h"
#include "bench/ratio.h"

namespace {

using bench::Clock;

constexpr const char* big_booth = "Bigbooth.vtd";
constexpr const char* busy_booth = "Busy.vtd";

// Nodes start together: each waits until the parent closes the pipe.
class StartLine {
  public:
    StartLine() {
        if (::pipe(fds_) != 0) std::exit(1);
    }
    void wait_in_child() {
        ::close(fds_[1]);
        char byte;
        while (::read(fds_[0], &byte, 1) > 0) {
        }
        ::close(fds_[0]);
    }
    void go() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }

  private:
    int fds_[2] = {-1, -1};
};

// Forks nodes running body(node), starts them at once and waits for all;
// milliseconds from the start to the last one's end.
template <class Body> double run_nodes(int nodes, Body body) {
    StartLine start;
    std::vector<pid_t> pids;
    for (int node = 0; node < nodes; ++node) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            start.wait_in_child();
            std::_Exit(body(node));
        }
        pids.push_back(pid);
    }
    const Clock::time_point begun = Clock::now();
    start.go();
    for (const pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "a node failed (%d)\n", WEXITSTATUS(status));
            std::exit(1);
        }
    }
    return bench::ms(begun, Clock::now());
}

// ---- 16 nodes in one booth of 1,000,000 votes ---------------------------------

// Node k's voter holds choice 3 (voters 20m + 2 do), far apart in the file.
std::string big_voter(int node) {
    return bench::voter_name(20 * (1'000 + node * 3'000) + 2);
}

// fresh: each change as a new session makes it, with no scan of its own
// to take up, so voted_yet reads the whole file every time.
int big_changes(int node, int count, bool fresh) {
    const booths::Caller voter = bench::caller(big_voter(node));
    for (int i = 0; i < count; ++i) {
        if (fresh) booths::place::forget_scans();
        const booths::VotesScan scan = booths::has_voted(voter, big_booth);
        if (scan.voted != booths::Voted::yes) return 2;
        if (booths::change_vote_file(voter, big_booth, i % 2 == 0 ? 4 : 3, scan) !=
            booths::Code::none)
            return 3;
    }
    return 0;
}

void sixteen_in_one(int rounds, bool fresh) {
    constexpr int count = 10;
    bench::Samples sixteen, one;
    for (int round = 0; round < rounds; ++round) {
        sixteen.add(run_nodes(16, [fresh](int node) { return big_changes(node, count, fresh); }));
        one.add(run_nodes(1, [fresh](int node) { return big_changes(node, count, fresh); }));
    }
    std::printf("%d changes per node (voted_yet's scan, then the change), %s\n", count,
                fresh ? "each in a new session (the whole file scanned each time)"
                      : "in one session (later scans read what was appended since)");
    bench::report("16 nodes changing votes in one booth of 1,000,000 votes, ms", "ms", sixteen,
                  "1 node making the same changes", one, true);
}

// ---- Many nodes voting and changing in one booth -------------------------------

constexpr int voters_per_node = 4;

// Each operation's milliseconds, one row per node, in memory shared with
// the parent.
struct Latencies {
    Latencies(int nodes, int ops) : ops_(ops), size_(sizeof(float) * nodes * ops) {
        void* memory =
            ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) std::exit(1);
        at_ = static_cast<float*>(memory);
    }
    ~Latencies() { ::munmap(at_, size_); }
    float& of(int node, int op) { return at_[node * ops_ + op]; }
    std::vector<float> all() const { return {at_, at_ + size_ / sizeof(float)}; }

  private:
    int ops_;
    std::size_t size_;
    float* at_;
};

// The node's voters cast a vote each, then change it, in turn.
int vote_and_change(int node, int ops, Latencies& latencies) {
    std::vector<booths::Caller> voters;
    for (int v = 0; v < voters_per_node; ++v)
        voters.push_back(
            bench::caller("Node " + std::to_string(node) + " voter " + std::to_string(v)));
    for (int op = 0; op < ops; ++op) {
        const booths::Caller& voter = voters[static_cast<std::size_t>(op % voters_per_node)];
        const int choice = (op / voters_per_node) % 2 == 0 ? 3 : 4;
        const Clock::time_point start = Clock::now();
        const booths::VotesScan scan = booths::has_voted(voter, busy_booth);
        const booths::Code code = scan.voted == booths::Voted::yes
                                      ? booths::change_vote_file(voter, busy_booth, choice, scan)
                                      : booths::append_vote(voter, busy_booth, choice, scan);
        if (code != booths::Code::none) return 4;
        latencies.of(node, op) = static_cast<float>(bench::ms(start, Clock::now()));
    }
    return 0;
}

// The anchor: one byte written in place and fdatasync-ed, over and over.
double synced_writes_per_second(int count) {
    const int fd = ::open("anchor.vtd", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::pwrite(fd, "3Night Owl\r\n", 12, 0) != 12) std::exit(1);
    ::fdatasync(fd);
    const double took = bench::milliseconds_of([&] {
        for (int i = 0; i < count; ++i) {
            if (::pwrite(fd, i % 2 == 0 ? "4" : "3", 1, 0) != 1) std::exit(1);
            ::fdatasync(fd);
        }
    });
    ::close(fd);
    std::remove("anchor.vtd");
    return count * 1000.0 / took;
}

double percentile(std::vector<float> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[at];
}

void many_in_one(int nodes, int ops, int rounds) {
    bench::Samples rate, anchor;
    std::vector<float> every;
    for (int round = 0; round < rounds; ++round) {
        std::remove(busy_booth);
        bench::write_votes(busy_booth, 10'000);
        Latencies latencies(nodes, ops);
        const double took =
            run_nodes(nodes, [&](int node) { return vote_and_change(node, ops, latencies); });
        rate.add(nodes * ops * 1000.0 / took);
        const std::vector<float> these = latencies.all();
        every.insert(every.end(), these.begin(), these.end());
        anchor.add(synced_writes_per_second(2'000));
    }
    char figure[160];
    std::snprintf(figure, sizeof figure,
                  "%d nodes voting and changing in one booth of 10,000 votes, operations/s", nodes);
    bench::report(figure, "ops/s", rate, "pwrite + fdatasync in one process", anchor, false);
    std::printf("  each operation (%zu): p50 %.2f ms, p99 %.2f ms, slowest %.2f ms\n", every.size(),
                percentile(every, 0.50), percentile(every, 0.99), percentile(every, 1.0));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int most_nodes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1'000;
    bench::ScratchBooths scratch;
    std::fclose(std::fopen("Bigbooth.dat", "wb"));
    std::fclose(std::fopen("Busy.dat", "wb"));
    bench::write_votes(big_booth, 1'000'000);
    sixteen_in_one(rounds, false);
    sixteen_in_one(rounds, true);
    std::remove(big_booth);
    many_in_one(64, 200, rounds);
    many_in_one(most_nodes, 20, rounds);
    return 0;
}
