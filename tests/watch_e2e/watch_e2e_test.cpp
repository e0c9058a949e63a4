// The whole door with its caller on a socket pair and the sysop at another
// terminal running `pollwick watch`: what the watcher shows, what its keys
// do to the caller, the shell on the watcher's side, and `who`.
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "door/watch/protocol.h"
#include "host/unixsock.h"
#include "support/drop_file.h"
#include "support/scratch.h"
#include "support/scripted_terminal.h"

namespace {

using testing_support::CallerChannel;
using testing_support::ExitStatus;
using testing_support::Key;
using testing_support::ScratchDirectory;
using testing_support::ScriptedTerminal;

// Tests wait for this text on the caller's line and on the watcher's screen before sending a key,
// so a key can't arrive ahead of the menu that is meant to read it.
const std::string prompt = "Your Choice (V C R L D N A Q): ";
// The control code of a key is its character with the upper bits cleared: ']' is 5Dh, and 5Dh &
// 1Fh is 1Dh.
constexpr std::string_view detach = "\x1D"; // Ctrl+]

// The time of 60 given here is the "Time Left:  60" the tests look for on row 25. The qualified
// call reaches the support function of the same name, which this one hides.
std::string door_sys(int node) {
    const std::string number = std::to_string(node);
    return testing_support::door_sys(
        {{1, "COM1:"}, {2, "38400"}, {4, number}, {10, "Ada Lovelace"}, {19, "60"}, {20, "GR"}});
}

// Standard output of the binary run with these arguments in directory.
std::string run_binary(const std::string& directory, const std::string& arguments) {
    // The cd lets the binary find door.cfg and relative session directories, and && skips the
    // binary if the cd fails. The arguments stay unquoted so that the shell splits "who --sessions
    // sessions" into separate words.
    const std::string command = "cd '" + directory + "' && " + POLLWICK_BINARY + " " + arguments;
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        std::size_t got = 0;
        // A read of 0 means that the binary has closed its end of the pipe. pclose then waits for
        // the process, so whatever `who` does to the directory is done when this function returns.
        while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            out.append(buffer.data(), got);
        ::pclose(pipe);
    }
    // The result is also empty when popen fails, so a test for absent text needs a second test for
    // text that must be there.
    return out;
}

// Each test gets a new fixture and so a directory of its own. The terminals are locals of the test
// bodies, so they are destroyed before dir is.
class WatchedDoor : public testing::Test {
  protected:
    // Node 2 is the default session, hence the "node2-" socket names and the "2" passed to some
    // watchers. A test that needs another setup writes over these files before it starts a door.
    void SetUp() override {
        dir.write("door.cfg", "GAP\n" + dir.path() + "\nThe Rusty Anchor\nMara Quill\n0\n");
        dir.write("DOOR.SYS", door_sys(2));
    }

    // The door as a BBS starts it: no terminal of its own (TERM=dumb leaves
    // the pty it runs on unused), the caller on a socket pair.
    void start_door(ScriptedTerminal& door, bool local_terminal = false) {
        testing_support::TerminalOptions options;
        options.directory = dir.path();
        options.caller = CallerChannel::socket_pair;
        if (!local_terminal) options.environment = {{"TERM", "dumb"}};
        ASSERT_TRUE(door.start({POLLWICK_BINARY, "door.cfg"}, options));
        // The prompt shows that the session is up, so a watcher started next has something to
        // find. Reading the caller's output afterwards keeps this first prompt from satisfying a
        // later wait.
        ASSERT_TRUE(door.wait_for_caller(prompt));
        door.read_caller();
    }

    // Returns as soon as the process is started, so the caller must wait for text before pressing
    // keys. With extra empty no node is named, and the watcher has to find the single running
    // session itself.
    void start_watcher(ScriptedTerminal& watcher, std::vector<std::string> extra = {},
                       std::vector<std::pair<std::string, std::string>> environment = {}) {
        testing_support::TerminalOptions options;
        options.directory = dir.path();
        options.environment = std::move(environment);
        std::vector<std::string> argv = {POLLWICK_BINARY, "watch"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ASSERT_TRUE(watcher.start(argv, options));
    }

    ScratchDirectory dir;
};

// Reads what each terminal has been sent for a moment.
void take_output(ScriptedTerminal& terminal) {
    (void)terminal.wait_for_output("\x01 never sent", testing_support::Deadline{20});
}

// Compares rows and cursor only; the status line's colours are left to expect_same_screen.
bool same_rows(const ScriptedTerminal& door, const ScriptedTerminal& watcher) {
    for (int row = 1; row <= 25; ++row)
        if (watcher.screen_row(row) != door.screen_row(row)) return false;
    return watcher.cursor() == door.cursor();
}

// Both terminals show the same screen once both are painted; then every
// row, the status line's colours and the cursor are compared.
void expect_same_screen(ScriptedTerminal& door, ScriptedTerminal& watcher) {
    // The two terminals are painted at different moments, so a mismatch may only be output still
    // on its way. The limit on tries lets a lasting difference reach the checks below, which name
    // the row.
    for (int tries = 0; tries < 250 && !same_rows(door, watcher); ++tries) {
        take_output(door);
        take_output(watcher);
    }
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(watcher.screen_row(row), door.screen_row(row)) << "row " << row;
    // Both edges and the middle of the status line stand for its colours.
    for (int column : {1, 40, 80}) {
        EXPECT_EQ(watcher.cell(25, column).background, door.cell(25, column).background);
        EXPECT_EQ(watcher.cell(25, column).foreground, door.cell(25, column).foreground);
    }
    EXPECT_EQ(watcher.cursor(), door.cursor());
}

TEST_F(WatchedDoor, TheWatcherShowsWhatTheLocalTerminalShows) {
    ScriptedTerminal door, watcher;
    start_door(door, true);
    ASSERT_TRUE(door.wait_for_text(prompt));
    start_watcher(watcher, {"2"});
    ASSERT_TRUE(watcher.wait_for_text(prompt));
    expect_same_screen(door, watcher);

    door.send_caller("l");
    ASSERT_TRUE(door.wait_for_text("Press enter to continue."));
    ASSERT_TRUE(watcher.wait_for_text("Press enter to continue."));
    expect_same_screen(door, watcher);

    door.press(Key::home); // the local terminal's keys show on both
    // Row 24 changes from the caller's details to the function keys and back. The door's key makes
    // the first change and the watcher's key the second, so both directions are covered.
    ASSERT_TRUE(watcher.wait_for_row(24, "[F6] Take 5 Minutes"));
    watcher.press(Key::home);
    ASSERT_TRUE(door.wait_for_row(24, "Ada Lovelace"));
}

// One session outlives a watcher that detaches and another that is killed, and is then ended by a
// third. After each of the first two the caller opens a page and returns, which shows that the
// door still answers.
TEST_F(WatchedDoor, TheWatchersKeysActAsTheSysopsAndLeavingChangesNothing) {
    ScriptedTerminal door;
    start_door(door);
    {
        ScriptedTerminal watcher;
        start_watcher(watcher);
        ASSERT_TRUE(watcher.wait_for_row(25, "Time Left:  60"));
        ASSERT_TRUE(watcher.wait_for_row(24, "Ada Lovelace"));
        watcher.press(Key::f7);
        ASSERT_TRUE(watcher.wait_for_row(25, "Time Left:  65"));
        // `who` runs as a separate process, so finding 65 (60 plus the 5 from F7) shows that the
        // session itself changed and not just the watcher's screen. The spaces keep digits inside
        // a longer number from matching.
        EXPECT_NE(run_binary(dir.path(), "who").find("   65  "), std::string::npos)
            << "OrbTimeLeft is not 65";

        watcher.press(Key::f10);
        ASSERT_TRUE(door.wait_for_caller(" Chat Mode "));
        ASSERT_TRUE(watcher.wait_for_text("[ Chat Mode ]"));
        watcher.send("hi");
        ASSERT_TRUE(door.wait_for_caller("hi"));
        door.send_caller("yo");
        ASSERT_TRUE(watcher.wait_for_row(12, "yo"));
        watcher.press(Key::escape);
        ASSERT_TRUE(watcher.wait_for_text(prompt));
        // Drops the prompt repainted after the chat; otherwise the wait for the prompt further
        // down could match it.
        door.read_caller();

        watcher.send(detach);
        EXPECT_TRUE(watcher.wait_for_output("Detached; the session goes on."));
        EXPECT_EQ(watcher.wait_for_exit(), ExitStatus::exited_with(0)) << watcher.screen_dump();
    }
    door.send_caller("l");
    ASSERT_TRUE(door.wait_for_caller("Press enter to continue.")) << "after the watcher left";
    door.send_caller("\r");
    ASSERT_TRUE(door.wait_for_caller(prompt));
    {
        ScriptedTerminal watcher;
        start_watcher(watcher);
        ASSERT_TRUE(watcher.wait_for_text(prompt));
        ::kill(watcher.pid(), SIGKILL);
        EXPECT_EQ(watcher.wait_for_exit(), ExitStatus::killed_by(SIGKILL));
    }
    door.read_caller();
    door.send_caller("l");
    ASSERT_TRUE(door.wait_for_caller("Press enter to continue.")) << "after a killed watcher";
    door.send_caller("\r");
    ASSERT_TRUE(door.wait_for_caller(prompt));

    ScriptedTerminal watcher;
    start_watcher(watcher, {"2"});
    ASSERT_TRUE(watcher.wait_for_text(prompt));
    watcher.press(Key::f9);
    EXPECT_EQ(door.wait_for_exit(), ExitStatus::exited_with(0));
    ASSERT_TRUE(watcher.wait_for_output("The session has ended."));
    EXPECT_EQ(watcher.wait_for_exit(), ExitStatus::exited_with(0));
    EXPECT_EQ(run_binary(dir.path(), "who").find("node"), std::string::npos);
    EXPECT_NE(run_binary(dir.path(), "who").find("No session is running"), std::string::npos);
}

// A bare socket takes the watcher's place, says hello and then reads nothing, while the caller
// goes on using the door.
TEST_F(WatchedDoor, AWatcherThatNeverReadsHoldsUpNothing) {
    ScriptedTerminal door;
    start_door(door);
    host::Fd stuck =
        host::connect_unix(dir / ("sessions/node2-" + std::to_string(door.pid()) + ".sock"));
    ASSERT_TRUE(stuck);
    ASSERT_TRUE(host::write_all(stuck.get(), door::watch::encode_hello(door::watch::wish_watch)));
    // Even rounds open a page with "l" and odd rounds leave it with Enter, so 20 rounds make ten
    // full trips, each sending output the stuck watcher leaves unread.
    for (int round = 0; round < 20; ++round) {
        door.send_caller(round % 2 ? "\r" : "l");
        ASSERT_TRUE(door.wait_for_caller(round % 2 ? prompt : "Press enter to continue."))
            << "round " << round;
        door.read_caller();
    }
    // The refusal proves that the stuck connection still held the watcher's place throughout the
    // rounds.
    ScriptedTerminal second;
    start_watcher(second);
    ASSERT_TRUE(second.wait_for_text("is already watched")) << "the stuck watcher was dropped";
}

TEST_F(WatchedDoor, ASecondWatcherIsToldWhoIsWatching) {
    ScriptedTerminal door, first, second;
    start_door(door);
    start_watcher(first);
    ASSERT_TRUE(first.wait_for_text(prompt));
    start_watcher(second);
    ASSERT_TRUE(second.wait_for_text("Node 2 is already watched by process"));
    EXPECT_EQ(second.wait_for_exit(), ExitStatus::exited_with(1));
    // Refusing the second watcher must leave the first one in control, so its key still has to add
    // 5 minutes.
    first.press(Key::f7);
    ASSERT_TRUE(first.wait_for_row(25, "Time Left:  65"));
}

TEST_F(WatchedDoor, AltDRunsTheShellOnTheWatchersTerminalWithNoneOfTheCallersDescriptors) {
    // The script writes the name of its terminal, then the target of each descriptor it holds. It
    // ends by itself, so the test needn't type EXIT.
    dir.write("shell.sh", "#!/bin/sh\n{ tty; for fd in /proc/$$/fd/*; do readlink \"$fd\"; done; } "
                          "> '" +
                              dir / "shell.out" + "'\n");
    ::chmod((dir / "shell.sh").c_str(), 0755);
    ScriptedTerminal door, watcher;
    start_door(door);
    // SHELL is set for the watcher alone, so the script's report appears only if the watcher's
    // environment chose the shell.
    start_watcher(watcher, {}, {{"SHELL", dir / "shell.sh"}});
    ASSERT_TRUE(watcher.wait_for_text(prompt));
    watcher.press_alt('d');
    ASSERT_TRUE(door.wait_for_caller("\n\rYour sysop has dropped to DOS.....\n\r"));
    ASSERT_TRUE(watcher.wait_for_output("Type EXIT to return to the door....."));
    ASSERT_TRUE(door.wait_for_caller(" \b\x1B["));
    ASSERT_TRUE(watcher.wait_for_text(prompt)) << "the watcher's screen came back";
    const std::string sent = door.read_caller();
    EXPECT_NE(sent.find("\x1B[2J"), std::string::npos) << "no repaint for the caller";
    EXPECT_NE(sent.find(prompt), std::string::npos);

    const std::string report = dir.read("shell.out");
    const std::string terminal = report.substr(0, report.find('\n'));
    EXPECT_TRUE(terminal.starts_with("/dev/pts/")) << report;
    // On Linux a socket descriptor reads as "socket:[number]". The caller is on a socket pair, so
    // an inherited descriptor of the caller's would show here.
    EXPECT_EQ(report.find("socket:"), std::string::npos) << report;
    std::size_t standard = 0;
    // Counts the terminal's name through the whole report: once for the tty line and three times
    // for descriptors, 4 in all.
    for (std::size_t at = report.find(terminal); at != std::string::npos;
         at = report.find(terminal, at + 1))
        ++standard;
    EXPECT_EQ(standard, 4u) << "tty and descriptors 0-2 are the watcher's terminal:\n" << report;
}

// lstat looks at the name itself without following a link, and any error counts as absent.
bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

TEST_F(WatchedDoor, TheSocketIsWhereTheSysopSaysAndGoneAfterAHangUp) {
    dir.write("door.cfg", "GAP\n" + dir.path() +
                              "\nThe Rusty Anchor\nMara Quill\n0\n\n"
                              "SESSIONS = from-config\n");
    struct Case {
        std::vector<std::string> options;
        std::string directory;
        int signal_number;
    };
    // The second case keeps the SESSIONS line in door.cfg, so finding the socket in from-line
    // shows that the command line wins.
    for (const Case& c : {Case{{}, "from-config", SIGTERM},
                          Case{{"--sessions", dir / "from-line"}, "from-line", SIGHUP}}) {
        ScriptedTerminal door;
        testing_support::TerminalOptions options;
        options.directory = dir.path();
        options.caller = CallerChannel::socket_pair;
        options.environment = {{"TERM", "dumb"}};
        std::vector<std::string> argv = {POLLWICK_BINARY};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back("door.cfg");
        ASSERT_TRUE(door.start(argv, options));
        ASSERT_TRUE(door.wait_for_caller(prompt));
        const std::string socket =
            dir / (c.directory + "/node2-" + std::to_string(door.pid()) + ".sock");
        EXPECT_TRUE(exists(socket)) << socket;
        struct stat status {};
        ASSERT_EQ(::stat((dir / c.directory).c_str(), &status), 0);
        // The mask drops the file type bits. The test never creates this directory, so the mode of
        // 0700 is the door's own doing.
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        EXPECT_FALSE(exists(dir / "sessions"));
        ::kill(door.pid(), c.signal_number);
        // An exit status of 0, and not death by the signal, shows that the door caught it and
        // could clean up.
        EXPECT_EQ(door.wait_for_exit(), ExitStatus::exited_with(0));
        EXPECT_FALSE(exists(socket)) << "left behind after signal " << c.signal_number;
    }
}

TEST_F(WatchedDoor, WhoListsTheSessionsAndRemovesAStaleSocket) {
    ScriptedTerminal doors[3];
    for (int node = 1; node <= 3; ++node) {
        // The doors share one DOOR.SYS. Rewriting it is possible because start_door returns only
        // after the previous door has shown its prompt.
        dir.write("DOOR.SYS", door_sys(node));
        start_door(doors[node - 1]);
    }
    const std::string stale = dir / ("sessions/node2-" + std::to_string(doors[1].pid()) + ".sock");
    ::kill(doors[1].pid(), SIGKILL);
    // SIGKILL can't be caught, so the door has no chance to remove its socket. Waiting for the
    // exit makes sure the process is gone before `who` looks.
    EXPECT_EQ(doors[1].wait_for_exit(), ExitStatus::killed_by(SIGKILL));
    struct stat status {};
    ASSERT_EQ(::lstat(stale.c_str(), &status), 0) << "kill -9 leaves the socket";

    const std::string listing = run_binary(dir.path(), "who");
    std::istringstream lines(listing);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    // One heading and three nodes make 4 rows. Node 2 keeps its place in the order, but its row
    // reports the removal.
    ASSERT_EQ(rows.size(), 4u) << listing;
    EXPECT_TRUE(rows[0].starts_with("Node     PID  Caller")) << listing;
    EXPECT_NE(rows[1].find("Ada Lovelace"), std::string::npos) << listing;
    EXPECT_NE(rows[1].find("stdio"), std::string::npos) << listing;
    EXPECT_NE(rows[1].find("Pollwick! v1.1"), std::string::npos) << listing;
    EXPECT_TRUE(rows[2].starts_with("   2 ")) << listing;
    EXPECT_NE(rows[2].find("stale socket was removed"), std::string::npos) << listing;
    EXPECT_TRUE(rows[3].starts_with("   3 ")) << listing;
    EXPECT_NE(::lstat(stale.c_str(), &status), 0) << "the stale socket is still there";
    // A second run gives the heading and the rows of nodes 1 and 3 unchanged, without repeating
    // the notice. Naming the directory also shows that "sessions" is the default. getline took the
    // line ends off, so they are put back.
    EXPECT_EQ(run_binary(dir.path(), "who --sessions sessions"),
              listing.substr(0, listing.find('\n') + 1) + rows[1] + "\n" + rows[3] + "\n");
}

} // namespace
