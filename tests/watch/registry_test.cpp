// Session socket names and which session a sysop's NODE|PID means.
#include <gtest/gtest.h>

#include "door/watch/registry.h"

namespace {

using door::watch::SessionEntry;
using door::watch::SessionName;

// The parser accepts node 0 but not process id 0, and wants the whole name to match: a missing
// part, a second minus sign, a longer suffix or a node of 99999 gives nothing.
TEST(SessionSocketName, ReadsBackOnlyWhatASessionWrites) {
    EXPECT_EQ(door::watch::socket_name({3, 4242}), "node3-4242.sock");
    EXPECT_EQ(door::watch::parse_socket_name("node3-4242.sock"), (SessionName{3, 4242}));
    EXPECT_EQ(door::watch::parse_socket_name("node0-1.sock"), (SessionName{0, 1}));
    for (const char* other : {"node3.sock", "node-4242.sock", "node3-.sock", "node3-4242",
                              "node3-4242.sock.bak", "nodex-1.sock", "node3--4.sock",
                              "node3-0.sock", "node99999-1.sock", "booths.dat", ".", ".."})
        EXPECT_EQ(door::watch::parse_socket_name(other), std::nullopt) << other;
}

// The wanted text is tried as a node first. "2" finds node 2, "200" matches no node and so is
// taken as a process id, and "1" fits two sessions, so the problem lists both ids to choose from.
TEST(ChooseSession, TakesANodeThenAProcessIdAndExplainsTheRest) {
    const std::vector<SessionEntry> sessions = {{{1, 100}, "s/node1-100.sock"},
                                                {{1, 200}, "s/node1-200.sock"},
                                                {{2, 300}, "s/node2-300.sock"}};
    struct Case {
        std::string wanted;
        std::optional<pid_t> pid; // nothing: a problem is reported
        std::string problem_part;
    };
    for (const Case& c : std::vector<Case>{
             {"2", 300, ""},
             {"200", 200, ""},
             {"1", std::nullopt, "100 200"},
             {"", std::nullopt, "Several sessions"},
             {"7", std::nullopt, "No session on node or with process id 7"},
             {"x1", std::nullopt, "Not a node number"},
         }) {
        door::watch::Choice choice = door::watch::choose_session(sessions, c.wanted);
        // Must stop the test on a mismatch, because the entry is dereferenced below and may be
        // empty.
        ASSERT_EQ(choice.entry.has_value(), c.pid.has_value()) << c.wanted;
        if (c.pid) {
            EXPECT_EQ(choice.entry->name.pid, *c.pid);
        }
        EXPECT_NE(choice.problem.find(c.problem_part), std::string::npos) << choice.problem;
    }
    // With a single session there is nothing to choose, so no node is needed.
    EXPECT_EQ(door::watch::choose_session({sessions[2]}, "").entry->name.pid, 300);
    EXPECT_EQ(door::watch::choose_session({}, "").problem, "No session is running.");
}

} // namespace
