// `pollwick check` through the binary: one set-up per case, the line of the
// item it is about, and the exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/drop_file.h"
#include "support/scratch.h"

namespace {

using testing_support::PrintTo;
using testing_support::ScratchDirectory;

// DIR in a case stands for its scratch directory's path.
std::string with_directory(std::string text, const std::string& directory) {
    // Three characters are replaced and the slash stays: with /tmp/x, DIR/door.cfg becomes
    // /tmp/x/door.cfg. The search goes on behind the inserted path, so a directory whose own name
    // holds DIR/ cannot make it loop. A DIR without a slash is left as it is, which the expected
    // text "set SESSIONS=DIR." relies on.
    for (std::size_t at = text.find("DIR/"); at != std::string::npos;
         at = text.find("DIR/", at + directory.size()))
        text.replace(at, 3, directory);
    return text;
}

// A status of -1 means there is no exit status to compare: the pipe did not open or the process
// did not exit normally. No case expects it, so it fails the comparison.
struct Checked {
    std::string output; // standard output and error
    int status = -1;
};

// Runs the binary through the shell from inside the directory, so that relative names such as
// door.cfg and node7/door.sys are found there and appear unchanged in the output. The words are
// deliberately left unquoted for the shell to split: "door.cfg --dropfile node7/door.sys" becomes
// three arguments. The directory and the binary stand in single quotes, so neither path may
// contain one.
Checked run_check(const std::string& directory, const std::string& words) {
    const std::string command =
        "cd '" + directory + "' && '" + POLLWICK_BINARY + "' check " + words + " 2>&1";
    Checked checked;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return checked;
    char block[4096];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) checked.output.append(block, got);
    // Called only after reading to the end of the output, since it waits for the shell to finish.
    // It returns a wait status, not the exit status: on Linux an exit with 1 arrives as 256, and
    // WEXITSTATUS turns it back into 1.
    const int status = ::pclose(pipe);
    checked.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return checked;
}

// The line of the item that begins with item, or "" when there is none.
std::string line_of(const std::string& output, const std::string& item) {
    for (std::size_t at = 0; at < output.size();) {
        const std::size_t end = output.find('\n', at);
        // On a last line without a newline, end is npos; the count is then larger than what is
        // left and substr cuts it to the rest, so that line is still looked at.
        const std::string line = output.substr(at, end - at);
        if (line.starts_with(item)) return line;
        // Without this stop, npos + 1 would wrap to 0 and the search would start again from the
        // top for ever.
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return "";
}

// The cases fill this by position, so the order of the fields matters. The words come last because
// most cases leave them at their default.
struct CheckCase {
    const char* name;
    std::string settings; // configuration lines 6 on
    // May be null, for a case that needs nothing beyond the usual two files.
    std::function<void(ScratchDirectory&)> arrange;
    std::string item;     // the start of the line looked at
    std::string expected; // what that line holds after the item
    int status;
    std::string words = "door.cfg";
};

class Check : public ::testing::TestWithParam<CheckCase> {};

// The pairs are line numbers and their values. Several come back in the AllWell case, which
// expects node 3, Ada Lovelace and security level 20, so a change here must be made there too.
std::string remote_door_sys() {
    return testing_support::door_sys(
        {{1, "COM1:"}, {2, "38400"}, {4, "3"}, {10, "Ada Lovelace"}, {15, "20"}, {20, "GR"}});
}

// Each case starts from a set-up that passes, a GAP configuration and a matching DOOR.SYS, and
// changes one thing about it. Only the line of the case's item is compared, but the exit status
// covers the whole run.
TEST_P(Check, SaysWhatIsWrongAndHowToMendIt) {
    const CheckCase& c = GetParam();
    ScratchDirectory dir;
    dir.write("door.cfg", "GAP\n" + dir.path() + "\nThe Rusty Anchor\nMara Quill\n0\n" +
                              with_directory(c.settings, dir.path()));
    dir.write("DOOR.SYS", remote_door_sys());
    // Runs after both files are written, so a case can overwrite or remove either of them.
    if (c.arrange) c.arrange(dir);
    const Checked checked = run_check(dir.path(), c.words);
    const std::string line = line_of(checked.output, c.item);
    // When no line begins with the item, line is empty, and substr from behind its end would
    // throw. The smaller of the two sizes gives "" instead, and the failed comparison prints the
    // output.
    EXPECT_EQ(line.substr(std::min(line.size(), c.item.size())),
              with_directory(c.expected, dir.path()))
        << checked.output;
    EXPECT_EQ(checked.status, c.status) << checked.output;
    // With status 0 no item at all may propose a fix, not just the one looked at.
    if (c.status == 0) {
        EXPECT_EQ(checked.output.find(". Fix: "), std::string::npos) << checked.output;
    }
}

// The eight keys offered when no setting adds one. WITHDRAW=YES adds W and CLOSING=YES adds S, so
// this same screen lacks a key in one case, and with [S] added shows one too many in another.
const std::string menu_of_keys = "[V] [C] [R] [L] [D] [N] [A] [Q]\r\n";

// A case with status 0 needs every other item to pass as well, so the libraries libtelnet and
// ncursesw must be installed where these tests run.
INSTANTIATE_TEST_SUITE_P(
    Items, Check,
    ::testing::Values(
        CheckCase{
            "AllWell", "", nullptr, "drop file: ",
            "OK (DIR/DOOR.SYS read: caller \"Ada Lovelace\", security level 20, node 3, ANSI, "
            "a remote caller)",
            0},
        CheckCase{"EveryLineAndSettingTaken", "\nCLOSING=YES\nSYSOP_LEVEL=90\n", nullptr,
                  "configuration door.cfg: ", "OK (BBS type GAP, every line and setting taken)", 0},
        CheckCase{"LockedRateNoNumber", "",
                  [](ScratchDirectory& d) { d.write("door.cfg", "GAP\n.\nBBS\nSysop\nfast\n"); },
                  "configuration door.cfg: ",
                  "Line 5 of door.cfg, the locked rate, is not a number: fast. Fix: mend what it "
                  "names (pollwick(1), CONFIGURATION FILE).",
                  1},
        CheckCase{"UnknownSetting", "\n; ours\nSHOUT=YES\n", nullptr, "configuration door.cfg: ",
                  "Line 8 of door.cfg: unknown setting SHOUT. Fix: mend what it names "
                  "(pollwick(1), CONFIGURATION FILE).",
                  1},
        CheckCase{"BadValue", "\nWITHDRAW=maybe\n", nullptr, "configuration door.cfg: ",
                  "Line 7 of door.cfg: bad value for WITHDRAW. Fix: mend what it names "
                  "(pollwick(1), CONFIGURATION FILE).",
                  1},
        CheckCase{"InvalidKeyword", "",
                  [](ScratchDirectory& d) { d.write("door.cfg", "Maximus\n.\nBBS\nSysop\n0\n"); },
                  "configuration door.cfg: ",
                  "Line 1 of door.cfg: invalid BBS type MAXIMUS. Fix: mend what it names "
                  "(pollwick(1), CONFIGURATION FILE).",
                  1},
        CheckCase{"SettingOnLineSix", "WITHDRAW=YES\n", nullptr, "configuration door.cfg: ",
                  "Line 6 of door.cfg is the caller's serial device (empty for standard "
                  "input/output), not a setting: WITHDRAW=YES belongs on line 7 or later. Fix: "
                  "mend what it names (pollwick(1), CONFIGURATION FILE).",
                  1},
        CheckCase{"NoDropFile", "",
                  [](ScratchDirectory& d) { std::filesystem::remove(d / "DOOR.SYS"); },
                  "drop file: ",
                  "DIR/DOOR.SYS not found. Fix: point line 2 or --dropfile at where the BBS "
                  "writes it for this node.",
                  1},
        CheckCase{"ShortDropFile", "",
                  [](ScratchDirectory& d) { d.write("DOOR.SYS", "COM1:\r\n38400\r\n"); },
                  "drop file: ",
                  "Error reading file: DIR/DOOR.SYS. Fix: point line 2 or --dropfile at where "
                  "the BBS writes it for this node.",
                  1},
        CheckCase{"DropFileNamedOnTheCommandLine", "",
                  [](ScratchDirectory& d) {
                      // With the usual DOOR.SYS gone, the OK can come only from the file named by
                      // --dropfile.
                      std::filesystem::remove(d / "DOOR.SYS");
                      std::filesystem::create_directory(d / "node7");
                      d.write("node7/door.sys", remote_door_sys());
                  },
                  "drop file: ",
                  "OK (node7/door.sys read: caller \"Ada Lovelace\", security level 20, node "
                  "3, ANSI, a remote caller)",
                  0, "door.cfg --dropfile node7/door.sys"},
        CheckCase{"LibtelnetForATelnetNode", "",
                  [](ScratchDirectory& d) {
                      d.write("door.cfg", "DOOR32\n" + d.path() + "\nBBS\nSysop\n0\n");
                      // The 2 on the first line is the comm type that makes this a telnet node.
                      // The next case looks at the same item without it and expects "for a telnet
                      // caller" in place of "for this node's telnet caller".
                      d.write("DOOR32.SYS", "2\r\n5\r\n38400\r\nSynchronet 3.20\r\n7\r\n"
                                            "Ada Lovelace\r\nada\r\n20\r\n60\r\n1\r\n3\r\n");
                  },
                  "library libtelnet: ", "OK (loads, for this node's telnet caller)", 0},
        CheckCase{"LibtelnetForAnotherNode", "", nullptr,
                  "library libtelnet: ", "OK (loads, for a telnet caller)", 0},
        CheckCase{"Ncursesw", "", nullptr,
                  "library ncursesw: ", "OK (loads, for the sysop's screen)", 0},
        CheckCase{"SerialDeviceMissing", "DIR/ttyS9\n", nullptr, "serial device ",
                  "DIR/ttyS9 (line 6): No such file or directory. Fix: name the caller's serial "
                  "device, or leave line 6 empty for standard input/output.",
                  1},
        CheckCase{"SerialDeviceNoDevice", "DIR/door.cfg\n", nullptr, "serial device ",
                  "DIR/door.cfg (line 6): not a character device. Fix: name a device such as "
                  "/dev/ttyS0.",
                  1},
        CheckCase{"SessionsOpenToOthers", "",
                  [](ScratchDirectory& d) {
                      // The mode is set in a second step because the one a new directory gets
                      // depends on the umask, and the expected text names 755 exactly.
                      std::filesystem::create_directory(d / "sessions");
                      ::chmod((d / "sessions").c_str(), 0755);
                  },
                  "sessions directory sessions: ",
                  "mode 755: other users can see the sessions. Fix: chmod 700 sessions.", 1},
        CheckCase{"SessionsNoDirectory", "\nSESSIONS=socks\n",
                  [](ScratchDirectory& d) { d.write("socks", ""); }, "sessions directory socks: ",
                  "not a directory. Fix: remove what stands there, or set SESSIONS=DIR.", 1},
        CheckCase{"SessionsPrivate", "",
                  [](ScratchDirectory& d) {
                      // Set explicitly too, since under a common umask such as 022 the new
                      // directory would be open to others.
                      std::filesystem::create_directory(d / "sessions");
                      ::chmod((d / "sessions").c_str(), 0700);
                  },
                  "sessions directory sessions: ", "OK (owned by this user, mode 0700)", 0},
        CheckCase{"ScreenLacksASettingsKey", "\nWITHDRAW=YES\n",
                  [](ScratchDirectory& d) { d.write("menu.scr", menu_of_keys); },
                  "menu screen menu.scr: ",
                  "lacks W, which the settings turn on, so the built-in menu is shown instead. "
                  "Fix: add a line such as [W] for each.",
                  1},
        CheckCase{"ScreenShowsTheSettingsKeys", "\nWITHDRAW=YES\nCLOSING=YES\n",
                  [](ScratchDirectory& d) {
                      // Three ways of showing a key on one screen: in square brackets, in
                      // parentheses, and in lower case within a word, as in Clo(s)e. The bracket
                      // of the colour sequence in front must not count as a key. The report lists
                      // S and W in the menu's own order, although the screen shows them last.
                      d.write("menu.scr", "\x1b[1;33m" + menu_of_keys + "Clo(s)e (W)ithdraw\r\n");
                  },
                  "menu screen menu.scr: ",
                  "OK (shows V C R L D S N W A Q, the keys the settings turn on)", 0},
        CheckCase{"ScreenLacksAKey", "",
                  [](ScratchDirectory& d) { d.write("menu.txt", "(V)ote (Q)uit\r\n"); },
                  "menu screen menu.txt: ",
                  "does not show C R L D N A, which callers may type. Fix: add a line such as [C] "
                  "for each.",
                  1},
        CheckCase{"ScreenShowsAKeyNotOffered", "",
                  [](ScratchDirectory& d) { d.write("menu.txt", menu_of_keys + "[S]\r\n"); },
                  "menu screen menu.txt: ",
                  "shows S, which no setting here turns on. Fix: remove those lines, or set "
                  "CLOSING=YES or WITHDRAW=YES.",
                  1},
        CheckCase{"TheShippedScreens", "",
                  [](ScratchDirectory& d) {
                      // Takes the example screens from the source tree, so an edit that drops a
                      // key from menu.scr fails here.
                      for (const char* name : {"menu.scr", "menu.txt"})
                          std::filesystem::copy_file(
                              std::string(POLLWICK_SOURCE_DIR) + "/examples/" + name, d / name);
                  },
                  "menu screen menu.scr: ",
                  "OK (shows V C R L D N A Q, the keys the settings turn on)", 0}),
    testing_support::CaseName());

// Compares the whole output, not one line: the message, if there is one, and then the usage. The
// directory is empty, so "a.cfg b.cfg" also shows that the words are judged before either file is
// opened.
TEST(CheckUsage, MistakesSayWhatWasWrong) {
    ScratchDirectory dir;
    // Status 2 is for a mistake on the command line, apart from the 1 of a fault found by the
    // check; asking for help is neither and gives 0.
    const struct {
        std::string words;
        std::string output;
        int status;
    } cases[] = {
        {"", "pollwick check: the configuration file is missing\n", 2},
        {"--bogus door.cfg", "pollwick check: unknown option \"--bogus\"\n", 2},
        {"door.cfg --dropfile", "pollwick check: --dropfile needs a path\n", 2},
        {"a.cfg b.cfg", "pollwick check: one configuration file only\n", 2},
        {"--help", "", 0},
    };
    for (const auto& c : cases) {
        const Checked checked = run_check(dir.path(), c.words);
        EXPECT_EQ(checked.output, c.output + "usage: pollwick check CONFIG [--dropfile PATH]\n")
            << c.words;
        EXPECT_EQ(checked.status, c.status) << c.words;
    }
}

// The command line itself is right here, so the status is 1 and not 2, and the missing file is
// reported as an item with its fix.
TEST(CheckUsage, AConfigurationThatIsNotThereIsOneFault) {
    ScratchDirectory dir;
    const Checked checked = run_check(dir.path(), "missing.cfg");
    EXPECT_EQ(line_of(checked.output, "configuration missing.cfg: "),
              "configuration missing.cfg: Unable to open file: missing.cfg. Fix: mend what it "
              "names (pollwick(1), CONFIGURATION FILE).");
    EXPECT_EQ(line_of(checked.output, "drop file"), "") << "not looked for without a configuration";
    EXPECT_EQ(checked.status, 1);
}

} // namespace
