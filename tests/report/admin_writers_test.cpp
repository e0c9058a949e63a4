// `pollwick booths` while nodes vote and create booths: closing, reopening,
// importing and deleting again and again lose no node's vote or booth, and
// every booth file is whole and parses afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "app/booths/files.h"
#include "app/booths/options.h"
#include "app/booths/records.h"
#include "report_support.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;

// Four processes write against one administrator, who in each round closes and reopens the shared
// booth, then imports two booths and deletes them again.
constexpr int node_count = 4;
constexpr int rounds = 4;
constexpr std::array<std::string_view, 2> answers = {"Yes", "No"};

// Votes in "Shared" until the stop file stands, and now and then a booth
// of its own with one vote; what it did goes to node-N.done (above DIR).
int run_node(int node, const std::string& top) {
    // The booth functions take bare file names such as "Shared.vtd", so the node has to stand in
    // the directory. It is a process of its own, so the test's working directory stays put.
    if (::chdir((top + "/booths").c_str()) != 0) return 1;
    int votes = 0;
    int created = 0;
    // The stop file is looked for between votes, so a node finishes what it began and its counts
    // match what it wrote.
    while (!fs::exists(top + "/stop")) {
        // Node and vote number make each name unique, as in "Caller 2-17", so no two votes in the
        // shared booth come from the same caller.
        const booths::Caller voter = booths::caller_named(
            "Caller " + std::to_string(node) + "-" + std::to_string(votes), BoothDate{});
        // The choices alternate: vote 0 goes to choice 1, vote 1 to choice 2. Counting happens
        // only after success, and each kind of failure has its own exit status.
        if (booths::append_vote(voter, "Shared.vtd", votes % 2 + 1) != booths::Code::none) return 2;
        ++votes;
        // Every tenth vote also makes a booth: after 20 votes the node has created two, numbered 0
        // and 1.
        if (votes % 10 != 0) continue;
        const std::string subject = "Own " + std::to_string(node) + "-" + std::to_string(created);
        const auto made = booths::create_booth_files(voter, {subject, "Q?", answers});
        if (made.code != booths::Code::none) return 3;
        // This vote goes to the node's own booth, under the file name the creation returned, and
        // is left out of the count, which is for the shared booth alone.
        if (booths::append_vote(voter, booths::votes_name(made.filename), 1) != booths::Code::none)
            return 4;
        ++created;
    }
    return write_file(top + "/node-" + std::to_string(node) + ".done",
                      std::to_string(votes) + " " + std::to_string(created))
               ? 0
               : 5;
}

// The numbers `booths list` gives the imported booths now, highest first.
std::vector<int> imported_numbers(const std::string& dir) {
    const Result listed = run_booths({dir, "list"});
    std::vector<int> numbers;
    for (std::size_t at = 0; at < listed.out.size();) {
        const std::size_t end = listed.out.find('\n', at);
        const std::string line = listed.out.substr(at, end - at);
        // The two spaces are the gap between the number and subject columns. stoi skips the
        // leading blanks and stops at that gap, so "   2  Imported A" gives 2.
        if (line.find("  Imported ") != std::string::npos) numbers.push_back(std::stoi(line));
        // A last line without a newline sets the position to npos, which ends the loop.
        at = end == std::string::npos ? end : end + 1;
    }
    // Deleting a booth moves the later ones up. With 5 and 6 to delete, taking 6 first leaves 5
    // valid; the other way round, the second delete would hit a different booth.
    std::sort(numbers.rbegin(), numbers.rend());
    return numbers;
}

// Every file of the directory as a reader takes it: nothing half written,
// no work file left behind.
void check_files(const std::string& dir) {
    const WorkingDirectory in(dir);
    const auto records = booths::read_index();
    // A failed assertion leaves only this helper; the test that called it goes on.
    ASSERT_TRUE(records);
    for (const booths::IndexRecord& record : *records) {
        SCOPED_TRACE(record.filename);
        const auto definition = booths::read_definition(record.filename);
        ASSERT_TRUE(definition);
        EXPECT_FALSE(definition->question.empty());
        const auto options = booths::read_options(booths::caller_named("Sysop", BoothDate{}),
                                                  record.filename, false);
        EXPECT_FALSE(options.damaged);
        const std::string votes = read_file(booths::votes_name(record.filename));
        // A vote cut short would lack its line end. A booth without votes is allowed.
        EXPECT_TRUE(votes.empty() || votes.ends_with("\r\n"));
    }
    // This runs after the nodes have ended, so a work file found here is a leftover and not one in
    // use.
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename();
        EXPECT_FALSE(name.ends_with(".tmp") || name.ends_with(".bak") || name.ends_with(".otp"))
            << name;
    }
}

TEST(BoothsWhileNodesWrite, NothingIsLostAndEveryFileParses) {
    const Scratch scratch;
    const std::string dir = scratch / "booths";
    // The booths get a directory below the scratch one, which keeps the stop, export and done
    // files out of the final look at the booth files.
    fs::create_directory(dir);
    write_file(scratch / "door.cfg", "DOOR32\r\n/tmp/\r\nBBS\r\nSysop\r\n0\r\n\r\nCLOSING=YES\r\n");
    write_file(dir + "/booths.dat", "Shared\r\nShared.dat\r\n");
    write_file(dir + "/Shared.dat", "1\r\n1/1/2026\r\n0\r\nSysop\r\nShared?\r\nYes\r\nNo\r\n");
    // One booth comes without options and the other with a closing day and an audience, so the
    // import writes both kinds.
    write_file(scratch / "export.json",
               R"({"booths": [
  {"subject": "Imported A", "readable": true, "question": "A?", "author": "Al",
   "anonymous": false, "add_choice": true, "created": "2/3/2024", "options": "none",
   "choices": [{"text": "One"}, {"text": "Two"}],
   "voters": [{"name": "Ann", "choice": 1}, {"name": "Bo", "choice": 2}]},
  {"subject": "Imported B", "readable": true, "question": "B?", "author": "Bea",
   "anonymous": true, "add_choice": false, "created": "4/5/2025", "options": "valid",
   "closed": false, "closes": "12/31/2099", "results": "AUTHOR",
   "choices": [{"text": "Up"}], "voters": [{"name": "Cy", "choice": 1}]}]})");

    std::vector<pid_t> nodes;
    for (int node = 0; node < node_count; ++node) {
        const pid_t pid = ::fork();
        // The child closes the descriptors it inherited and leaves by _exit, so it does not run
        // the test program's exit handlers or the destructors of the copied objects.
        if (pid == 0) {
            ::close_range(3, ~0U, 0);
            ::_exit(run_node(node, scratch.path()));
        }
        nodes.push_back(pid);
    }
    const std::string config = scratch / "door.cfg";
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        // The shared booth starts without an options file, so the first close needs the
        // configuration to learn its audience.
        EXPECT_EQ(run_booths({"--config", config, dir, "close", "1"}).status, 0);
        EXPECT_EQ(run_booths({"--config", config, dir, "reopen", "1"}).status, 0);
        // An import refuses subjects already listed, so this succeeds in later rounds only because
        // the round before deleted both booths.
        const Result imported = run_booths({dir, "import", scratch / "export.json"});
        EXPECT_EQ(imported.status, 0) << imported.err;
        const std::vector<int> numbers = imported_numbers(dir);
        EXPECT_EQ(numbers.size(), 2u);
        for (const int number : numbers) {
            const Result deleted = run_booths({"--yes", dir, "delete", std::to_string(number)});
            EXPECT_EQ(deleted.status, 0) << deleted.err;
            EXPECT_NE(deleted.out.find(") deleted."), std::string::npos) << deleted.out;
            // The number was read from an earlier listing while nodes kept adding booths, so the
            // subject in the reply proves which booth it named.
            EXPECT_NE(deleted.out.find("(Imported "), std::string::npos) << "the right booth";
        }
    }
    write_file(scratch / "stop", "");
    for (const pid_t pid : nodes) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A node killed by a signal fails here too, not only one that returned an error status.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a node failed";
    }

    int votes = 0;
    int created = 0;
    for (int node = 0; node < node_count; ++node) {
        const std::string done = read_file(scratch / ("node-" + std::to_string(node) + ".done"));
        const std::size_t space = done.find(' ');
        // A node that failed leaves no counts, and stopping here keeps stoi from throwing on an
        // empty text.
        ASSERT_NE(space, std::string::npos);
        // The file holds votes, then booths: "57 5" adds 57 to one sum and 5 to the other.
        votes += std::stoi(done.substr(0, space));
        created += std::stoi(done.substr(space + 1));
    }
    const WorkingDirectory in(dir);
    EXPECT_EQ(booths::tally_votes("Shared.vtd").total, votes) << "a vote went missing";
    const auto records = booths::read_index();
    ASSERT_TRUE(records);
    // The 1 is the shared booth; the imported ones were deleted in each round and must not be
    // left.
    EXPECT_EQ(records->size(), static_cast<std::size_t>(1 + created)) << "a booth went missing";
    // The last round ended with a reopen, and the configuration has no RESULTS line, so the
    // audience written is ALWAYS.
    EXPECT_EQ(read_file("Shared.opt"), "CLOSED=NO\r\nRESULTS=ALWAYS\r\n");
    check_files(dir);
    // The totals go into the test report and show how much writing the rounds really competed
    // with.
    RecordProperty("votes", votes);
    RecordProperty("booths_created", created);
}

} // namespace
} // namespace report_test
