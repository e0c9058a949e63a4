// build/soak: nodes voting, changing votes, adding choices, creating and
// deleting booths in one directory while a killer SIGKILLs a random node
// every few hundred milliseconds and starts it again; then every invariant
// of the booth files is checked and the counts printed. `make soak`.
//
//   soak [SECONDS [NODES [DIRECTORY [SECOND_PATH]]]]
//
// Defaults: 60 seconds, 8 nodes, a new /tmp directory. SECOND_PATH is another
// path to DIRECTORY/booths (a second mount of one network volume): the odd
// nodes work through it, so every check also covers what crosses mounts.
//
// NODES is at most 676 (each node's booths are named after two letters of
// its own); more is refused, not cut.
//
// A directory of its own making is removed after a run without problems.
//
// Each node votes under a name of its own and writes to its ledger (outside
// the booth directory) what it is about to do and what was done, so a vote
// that was acknowledged and then lost, or a voter with two records, shows.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/booths/files.h"
#include "app/booths/records.h"

namespace {

namespace fs = std::filesystem;
using booths::Code;

// Two letters of a booth's name tell its node: 26 * 26 of them.
constexpr int most_nodes = 26 * 26;
constexpr std::size_t most_booths = 12;

// Shared by every node and the killer, in memory mapped before the forks.
struct Shared {
    std::atomic<long> operations;
    std::atomic<long> failures;           // operations that reported an error
    std::atomic<int> created[most_nodes]; // booths each node has created, for unique names
};
Shared* shared = nullptr;

fs::path ledger_dir;
fs::path second_path;

// The node's voter; the node after the last one makes the checks' changes.
booths::Caller me;

void set_user(int node) {
    me = booths::caller_named("Node " + std::to_string(node), BoothDate{21, 12, 1996, 6});
}

// "I booth choice" before a vote is cast or changed, "A booth choice" once
// it was acknowledged.
void ledger(int node, char what, const std::string& booth, int choice) {
    std::ofstream(ledger_dir / ("node" + std::to_string(node)), std::ios::app)
        << what << ' ' << booth << ' ' << choice << '\n'
        << std::flush;
}

std::vector<booths::IndexRecord> listed() {
    auto records = booths::read_index();
    return records ? *records : std::vector<booths::IndexRecord>{};
}

// Logged as the door logs it, so error.log shows what failed and why.
void count(Code code, std::string_view file = {}) {
    shared->operations.fetch_add(1);
    if (code == Code::none) return;
    shared->failures.fetch_add(1);
    booths::log_error(me, code, file);
}

void create(int node) {
    // A subject no booth had before, so no name is used twice: the node's
    // two letters, then its own count.
    const int serial = shared->created[node].fetch_add(1);
    char subject[16];
    std::snprintf(subject, sizeof subject, "%c%c%06d", 'a' + node / 26, 'a' + node % 26,
                  serial % 1'000'000);
    const std::string_view answers[] = {"Yes", "No", "Maybe"};
    const booths::Created created =
        booths::create_booth_files(me, {subject, "Which?", answers, true, false});
    count(created.code, created.filename);
}

void vote(int node, const booths::IndexRecord& booth, int choice) {
    const std::string vtd = booths::votes_name(booth.filename);
    ledger(node, 'I', booth.filename, choice);
    const booths::VotesScan scan = booths::has_voted(me, vtd);
    Code code = Code::read_votes;
    if (scan.voted == booths::Voted::yes)
        code = booths::change_vote_file(me, vtd, choice, scan);
    else if (scan.voted == booths::Voted::no)
        code = booths::append_vote(me, vtd, choice, scan);
    count(code, vtd);
    if (code == Code::none) ledger(node, 'A', booth.filename, choice);
}

void node_loop(int node) {
    set_user(node);
    std::mt19937 random(static_cast<unsigned>(::getpid()) * 7919u);
    for (;;) {
        const std::vector<booths::IndexRecord> records = listed();
        const int roll = static_cast<int>(random() % 100);
        if (records.size() < 3 || (roll < 8 && records.size() < most_booths)) {
            create(node);
            continue;
        }
        const booths::IndexRecord& booth = records[random() % records.size()];
        if (roll < 14) {
            count(booths::delete_booth_files(me, booth.filename).code, booth.filename);
        } else if (roll < 20) {
            count(booths::append_choice(me, booth.filename, "Added"), booth.filename);
        } else if (roll < 30) {
            booths::tally_votes(booths::votes_name(booth.filename));
            count(booths::read_definition(booth.filename) ? Code::none
                                                          : Code::read_definition_results,
                  booth.filename);
        } else {
            vote(node, booth, 1 + static_cast<int>(random() % 3));
        }
    }
}

pid_t start_node(int node) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A dead mount fails the chdir: the node stops until the killer
        // picks it and starts it again.
        if (!second_path.empty() && node % 2 == 1 && ::chdir(second_path.c_str()) != 0) ::_exit(1);
        node_loop(node);
        ::_exit(0);
    }
    return pid;
}

// ---- The checks -------------------------------------------------------------

int problems = 0;

void problem(const std::string& what) {
    ++problems;
    std::printf("problem: %s\n", what.c_str());
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Lines that each end in CR LF; a problem for a file ending mid-line.
std::vector<std::string> whole_lines(const std::string& name) {
    const std::string bytes = read_all(name);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    if (start != bytes.size()) problem(name + " ends mid-line");
    return lines;
}

// voter -> choice, for one votes file; two records of one voter are a problem.
std::map<std::string, int> votes_of(const std::string& vtd) {
    std::map<std::string, int> votes;
    for (const std::string& line : whole_lines(vtd)) {
        const std::size_t digits = line.find_first_not_of("0123456789");
        if (digits == 0 || digits == std::string::npos) {
            problem(vtd + " holds the damaged record \"" + line + "\"");
            continue;
        }
        const std::string voter = line.substr(digits);
        if (!votes.emplace(voter, std::stoi(line.substr(0, digits))).second)
            problem(vtd + " holds two records of " + voter);
    }
    return votes;
}

// The vote each node's ledger allows for a booth: the last acknowledged
// choice and any tried after it (a node killed mid-change may have made it).
struct Allowed {
    bool acknowledged = false;
    std::set<int> choices;
};

std::map<std::string, Allowed> ledger_of(int node) {
    std::map<std::string, Allowed> booths;
    std::ifstream in(ledger_dir / ("node" + std::to_string(node)));
    char what;
    std::string booth;
    int choice;
    while (in >> what >> booth >> choice) {
        Allowed& allowed = booths[booth];
        if (what == 'A') {
            allowed.acknowledged = true;
            allowed.choices = {choice};
        } else {
            allowed.choices.insert(choice);
        }
    }
    return booths;
}

void check_votes(int nodes) {
    for (int node = 0; node < nodes; ++node) {
        const std::string voter = "Node " + std::to_string(node);
        for (const auto& [booth, allowed] : ledger_of(node)) {
            if (!fs::exists(booth)) continue; // deleted since
            const std::map<std::string, int> votes = votes_of(booths::votes_name(booth));
            const auto found = votes.find(voter);
            if (found == votes.end()) {
                if (allowed.acknowledged) problem(voter + "'s vote in " + booth + " is lost");
            } else if (!allowed.choices.contains(found->second)) {
                problem(voter + " has a vote in " + booth + " it never cast");
            }
        }
    }
}

int count_lines_with(const std::string& name, const std::string& text) {
    int found = 0;
    for (const std::string& line : whole_lines(name)) found += line.find(text) != std::string::npos;
    return found;
}

// After the run: one more change and one more deletion clear what any killed
// node left; then nothing stale and no record of a booth that is gone.
void check_files(int nodes) {
    set_user(nodes);
    std::vector<booths::IndexRecord> records = listed();
    if (!records.empty()) {
        const std::string vtd = booths::votes_name(records.front().filename);
        if (fs::exists(vtd) && booths::change_vote_file(me, vtd, 1) != Code::none)
            problem("a change of vote after the run failed");
        if (booths::delete_booth_files(me, records.back().filename).code != Code::none)
            problem("a deletion after the run failed");
    }
    for (const char* work : {"vtd.tmp", "booths.bak"})
        if (fs::exists(work)) problem(std::string(work) + " is left");
    const std::vector<std::string> index =
        fs::exists("booths.dat") ? whole_lines("booths.dat") : std::vector<std::string>{};
    if (index.size() % 2 != 0) problem("booths.dat holds half a record");
    std::set<std::string> listed_files;
    for (std::size_t i = 1; i < index.size(); i += 2) {
        listed_files.insert(index[i]);
        if (!fs::exists(index[i])) problem("booths.dat lists " + index[i] + ", which is gone");
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".vtd")) votes_of(name);
        if (name.ends_with(".dat") && name != "booths.dat") {
            if (whole_lines(name).size() < 5) problem(name + " is not a whole booth");
        }
    }
    check_votes(nodes);
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int nodes = argc > 2 ? std::atoi(argv[2]) : 8;
    if (nodes < 1 || nodes > most_nodes) {
        std::fprintf(stderr, "soak: NODES is 1 to %d\n", most_nodes);
        return 2;
    }
    std::string dir = argc > 3 ? argv[3] : (fs::temp_directory_path() / "soakXXXXXX").string();
    if (argc <= 3 && ::mkdtemp(dir.data()) == nullptr) return 2;
    if (argc > 4) second_path = fs::absolute(argv[4]);
    fs::create_directories(fs::path(dir) / "booths");
    ledger_dir = fs::absolute(dir);
    fs::current_path(fs::path(dir) / "booths");

    void* memory =
        ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return 2;
    shared = new (memory) Shared{};

    std::vector<pid_t> pids;
    for (int node = 0; node < nodes; ++node) pids.push_back(start_node(node));
    std::mt19937 random(12345);
    long kills = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        ::usleep(100'000 + static_cast<useconds_t>(random() % 300'000));
        const std::size_t victim = random() % pids.size();
        ::kill(pids[victim], SIGKILL);
        ::waitpid(pids[victim], nullptr, 0);
        ++kills;
        pids[victim] = start_node(static_cast<int>(victim));
    }
    for (const pid_t pid : pids) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    const int recoveries =
        fs::exists("error.log") ? count_lines_with("error.log", "interrupted") : 0;
    check_files(nodes);
    std::printf("soak: %d s, %d nodes, %ld operations (%ld reported an error), %ld kills, "
                "%d recoveries, %d problems\n",
                seconds, nodes, shared->operations.load(), shared->failures.load(), kills,
                recoveries, problems);
    // A directory of its own making is kept only when it shows a problem.
    if (problems == 0 && argc <= 3) {
        fs::current_path("/");
        fs::remove_all(dir);
        return 0;
    }
    std::printf("soak: directory %s\n", dir.c_str());
    return problems == 0 ? 0 : 1;
}
