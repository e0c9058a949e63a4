// `pollwick booths approve N`: a booth awaiting approval approved from the
// shell, what it says and the mark it takes away.
#include <gtest/gtest.h>

#include <filesystem>

#include "report_support.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;

// Runs a table of command lines against one scratch directory and checks for each the exit status,
// a phrase in the combined output and whether Waiting.pnd is still there. The directory is not
// reset between rows, so their order matters: the first three must leave the mark alone, the
// fourth approves booth 2 and takes it away, and the fifth repeats that command and finds nothing
// left to approve. The log is read once, after the last row.
TEST(BoothsApprove, ApprovesAWaitingBoothAndSaysWhatItDid) {
    const Scratch s;
    write_file(s / "booths.dat", "Seed\r\nSeed.dat\r\nWaiting\r\nWaiting.dat\r\n");
    write_file(s / "Seed.dat", "1\r\n12/21/1996\r\n0\r\nNight Owl\r\nWhere?\r\nLibrary\r\n");
    write_file(s / "Waiting.dat", "0\r\n1/1/2027\r\n0\r\nAda\r\nWhen?\r\nNow\r\n");
    write_file(s / "Waiting.pnd", "");
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string said; // on standard output or error
        bool mark_after;
    } cases[] = {
        {"no approval needed",
         {s.path(), "approve", "1"},
         0,
         "Booth 1 (Seed): needs no approval\n",
         true},
        {"no such booth", {s.path(), "approve", "3"}, 1, "no such booth", true},
        {"no number", {s.path(), "approve"}, 2, "approve takes one booth number", true},
        {"approved", {s.path(), "approve", "2"}, 0, "Booth 2 (Waiting): approved.\n", false},
        {"approved once only",
         {s.path(), "approve", "2"},
         0,
         "Booth 2 (Waiting): needs no approval\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = run_booths(c.args);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE((result.out + result.err).find(c.said), std::string::npos)
            << result.out << result.err;
        // The mark is booth 2's even in the rows that name booth 1, booth 3 or none: a refused or
        // needless approval must not touch it.
        EXPECT_EQ(fs::exists(s / "Waiting.pnd"), c.mark_after);
    }
    EXPECT_NE(
        read_file(s / "pollwick.log").find("booths: approved: booth 2 (Waiting, Waiting.dat)"),
        std::string::npos);
}

} // namespace
} // namespace report_test
