// Many nodes at once on one booth, at a size too large for the test suite:
// 32 processes each cast a vote and change it many times, while others
// create and delete booths. Prints the time taken and checks that every
// vote is there exactly once and every kept booth is listed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/booths/files.h"

namespace {

constexpr int node_count = 32;
constexpr int rounds = 50;
// Must match the base name of the file that main gets for its "Shared" booth, since the nodes vote
// here by this fixed name.
constexpr const char* shared_votes = "Shared.vtd";
constexpr std::string_view answers[] = {"Yes", "No", "Maybe"};

std::string user_of(int node) {
    return "Caller " + std::to_string(node);
}
// Choices run from 1 to 3, and successive rounds always differ, so each change alters the vote:
// node 31 goes from 2 in round 48 (79 % 3 + 1) to 3 in round 49.
int vote_in_round(int node, int round) {
    return (node + round) % 3 + 1;
}

// Each forked node has its own copy, so become in one process leaves the others' caller alone.
booths::Caller me = booths::caller_named("Sysop", BoothDate{21, 12, 1996, 6});

void become(int node) {
    me = booths::caller_named(user_of(node), me.date);
}

// The index record is appended only once the definition exists; filename is set even when creation
// fails.
bool create(const std::string& subject, std::string& filename) {
    const booths::Created created =
        booths::create_definition(me, {subject, "Which?", answers, true, false});
    filename = created.filename;
    return created.code == booths::Code::none &&
           booths::append_index_record(subject, filename) == booths::Code::none;
}

// 0 when every operation succeeded.
int run_node(int node) {
    become(node);
    if (booths::append_vote(me, shared_votes, vote_in_round(node, 0)) != booths::Code::none)
        return 1;
    std::string kept, dropped;
    if (!create(std::to_string(node) + " kept", kept)) return 2;
    if (!create(std::to_string(node) + " dropped", dropped)) return 3;
    // Round 0 was the append, so 49 changes follow.
    for (int round = 1; round < rounds; ++round) {
        if (booths::change_vote_file(me, shared_votes, vote_in_round(node, round)) !=
            booths::Code::none)
            return 4;
    }
    if (booths::delete_booth_files(me, dropped).code != booths::Code::none) return 5;
    // The parent cannot see a child's memory, so the name reaches check through a file of the
    // node's own.
    std::ofstream("kept" + std::to_string(node)) << kept << '\n';
    return 0;
}

// Comparing counts, not just names, makes a lost, doubled or stray entry fail alike.
bool check() {
    std::map<std::string, int> expected, found;
    // A vote line is the choice followed by the name: node 0 ends on 49 % 3 + 1 = 2, giving
    // "2Caller 0".
    for (int node = 0; node < node_count; ++node)
        expected[std::to_string(vote_in_round(node, rounds - 1)) + user_of(node)] = 1;
    std::ifstream votes(shared_votes);
    // getline leaves the CR of each CR LF ending, which substr cuts off.
    for (std::string line; std::getline(votes, line);) ++found[line.substr(0, line.size() - 1)];
    if (found != expected) return false;
    std::map<std::string, int> kept, listed;
    kept["Shared.dat"] = 1;
    for (int node = 0; node < node_count; ++node) {
        std::ifstream in("kept" + std::to_string(node));
        for (std::string name; std::getline(in, name);) ++kept[name];
    }
    const auto records = booths::read_index();
    if (!records) return false;
    for (const booths::IndexRecord& record : *records) ++listed[record.filename];
    return kept == listed;
}

} // namespace

int main() {
    const auto directory = std::filesystem::temp_directory_path() / "pollwick-nodes-bench";
    // Votes left from an earlier run would be counted as strays.
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    std::filesystem::current_path(directory);
    std::string shared;
    if (!create("Shared", shared) || shared != "Shared.dat") return 1;

    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> nodes;
    for (int node = 0; node < node_count; ++node) {
        const pid_t pid = fork();
        // _exit keeps the child out of the parent's loop and cleanup.
        if (pid == 0) _exit(run_node(node));
        nodes.push_back(pid);
    }
    int failed = 0;
    for (pid_t pid : nodes) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "node %d failed at step %d\n", pid, WEXITSTATUS(status));
            ++failed;
        }
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const bool intact = failed == 0 && check();
    // The 64 and 32 are literals for 32 nodes, each creating two booths and deleting one; they do
    // not follow node_count.
    std::printf("%d nodes x %d changes of vote, 64 booths created and 32 deleted: %.0f ms, %s\n",
                node_count, rounds - 1, ms,
                intact ? "every vote and kept booth intact" : "LOST DATA");
    std::filesystem::current_path("/");
    std::filesystem::remove_all(directory);
    return intact ? 0 : 1;
}
