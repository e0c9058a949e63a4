// What `pollwick check` says of a library the door cannot load, with the
// loader's own reason for a name that is not there.
#include "app/admin/check_libraries.h"

#include <gtest/gtest.h>

#include <string>

#include "door/comm/telnet_library.h"
#include "host/curses_library.h"

namespace {

using check::Verdict;

// Asks the door's own loader for a library name no system is expected to have and returns the
// reason it wrote, so the test compares with this machine's loader wording instead of a fixed
// text. EXPECT_FALSE is used since ASSERT needs a void function; if the load did succeed, the
// string is still returned.
std::string telnet_problem() {
    door::TelnetLibrary library;
    std::string problem;
    EXPECT_FALSE(door::load_telnet_library("libtelnet-absent.so.2", library, &problem));
    return problem;
}

TEST(CheckLibraries, AMissingLibtelnetFailsOnlyATelnetNode) {
    const std::string problem = telnet_problem();
    // Every expected text below is built from this reason. An empty one would match itself on both
    // sides, so the test stops here unless it names the library.
    ASSERT_NE(problem.find("libtelnet-absent.so.2"), std::string::npos) << problem;

    const check::Finding telnet_node = check::telnet_finding(false, problem, true);
    EXPECT_EQ(telnet_node.verdict, Verdict::fault);
    EXPECT_EQ(telnet_node.text, problem +
                                    ": this node's drop file puts its caller on a telnet socket "
                                    "(comm type 2), whom the door refuses without it");
    EXPECT_EQ(telnet_node.fix, "install the package libtelnet2");

    // Only the last argument differs from the call above: with no telnet caller on this node, the
    // same failed load drops from a fault to a note.
    const check::Finding other_node = check::telnet_finding(false, problem, false);
    EXPECT_EQ(other_node.verdict, Verdict::note);
    EXPECT_EQ(other_node.text, problem +
                                   "; this node's caller is not on telnet, but a telnet caller "
                                   "would be refused: install the package libtelnet2 for one");
    // A note leaves the fix empty and names the package in its text; the fault above does it the
    // other way round.
    EXPECT_EQ(other_node.fix, "");
}

TEST(CheckLibraries, AMissingNcurseswIsANoteNamingItsPackage) {
    host::CursesLibrary library;
    std::string problem;
    ASSERT_FALSE(host::load_curses_library("libncursesw-absent.so.6", library, &problem));
    // The package follows the library named in the reason, not the one asked for: when it is
    // libtinfo that cannot be opened, the advice is libtinfo6.
    const struct {
        std::string problem;
        const char* package;
    } cases[] = {
        {problem, "libncursesw6"},
        {"libtinfo.so.6: cannot open shared object file: No such file or directory", "libtinfo6"},
    };
    for (const auto& c : cases) {
        const check::Finding finding = check::curses_finding(false, c.problem);
        EXPECT_EQ(finding.verdict, Verdict::note) << c.problem;
        EXPECT_EQ(finding.text, c.problem +
                                    "; the door runs without the sysop's screen and refuses a "
                                    "local logon: install the package " +
                                    c.package);
    }
}

} // namespace
