// A node killed (SIGKILL) at every step of each operation that writes: the
// next node's operations succeed, a work file the killed one left is
// removed and logged, and every file is whole with no vote lost or doubled.
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "booth_ops.h"

namespace booth_test {
namespace {

class CrashPoints : public FaultDir {};

// The node dies just before its nth call; false when it got past its last.
bool killed_at(const Operation& op, int nth) {
    const pid_t node = ::fork();
    if (node == 0) {
        booths::fault_seam::fail_call(nth, booths::fault_seam::crash);
        op.run();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(node, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST_F(CrashPoints, AnotherNodeGoesOnAfterAKillAtAnyStep) {
    int kills = 0;
    for (const char* name :
         {"create", "vote", "add a choice", "change", "delete", "vote after a torn append",
          "create after a torn append", "create held", "approve", "multi vote", "multi change",
          "multi add a choice", "multi withdraw"}) {
        const Operation& op = operation(name);
        arrange();
        booths::fault_seam::clear_faults();
        const int calls = perform(op);
        for (int nth = 1; nth <= calls; ++nth) {
            SCOPED_TRACE(std::string(name) + ", killed before call " + std::to_string(nth));
            arrange();
            booths::fault_seam::clear_faults();
            op.keys(*this);
            ASSERT_TRUE(killed_at(op, nth));
            ++kills;
            console.keys.clear();
            const bool work_left = file_exists("vtd.tmp") || file_exists("booths.bak");
            const bool creation_left = file_exists("booth.tmp");
            const std::map<std::string, std::string> after = files();
            expect_whole_files(after);
            expect_votes_kept(after);
            if (op.kept) op.kept();
            EXPECT_EQ(booths::append_vote(booths::caller_named("Other Node", date), "Bnew.vtd", 1),
                      Code::none);
            expect_cleared_later();
            expect_whole_files(files());
            if (work_left || creation_left) {
                EXPECT_NE(read_file("error.log").find("left by an interrupted change"),
                          std::string::npos);
            }
        }
    }
    EXPECT_GT(kills, 40);
}

} // namespace
} // namespace booth_test
