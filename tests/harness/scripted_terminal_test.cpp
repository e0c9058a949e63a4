/*
 * Runs small shell programs on a pseudo-terminal and checks the emulated screen, the raw output,
 * the caller's separate channel and the exit status. A test starts a program, then waits for text
 * that shows how far it has got before it sends keys or reads state; without that wait, test and
 * program would race. Output and status are compared after the exit wait, since the screen can
 * still be read once the program has ended. Waits and starts return a result that is false on
 * failure and carries a message.
 */
#include "support/scratch.h"
#include "support/scripted_terminal.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

using testing::HasSubstr;
using testing_support::CallerChannel;
using testing_support::CellPosition;
using testing_support::Deadline;
using testing_support::ExitStatus;
using testing_support::Key;
using testing_support::ScriptedTerminal;

// The script travels as one argument, so a single shell parses it. In the literals below, a
// doubled backslash reaches that shell as one, which leaves escapes such as \033 for printf to
// turn into bytes.
std::vector<std::string> sh(const std::string& script) {
    return {"sh", "-c", script};
}

TEST(ScriptedTerminal, TypesIntoCatAndWaitsForEchoAndOutput) {
    ScriptedTerminal term;
    ASSERT_TRUE(term.start({"cat"}));
    term.send("hello\r");
    // Row 1 fills from the echo before cat has read anything, so only row 2 proves that cat
    // answered.
    ASSERT_TRUE(term.wait_for_row(2, "hello"));
    EXPECT_EQ(term.screen_row_trimmed(1), "hello"); // the pty's own echo
    EXPECT_EQ(term.cursor(), (CellPosition{3, 1}));
    // Ctrl-D means end of file only at the start of a line; after unfinished text it would just
    // hand that text to cat.
    term.send("\x04");
    EXPECT_EQ(term.wait_for_exit(), ExitStatus::exited_with(0));
    // The line discipline turns the typed CR into LF on input and each LF into CR LF on output, so
    // echo and copy look alike. The Ctrl-D leaves no bytes.
    EXPECT_EQ(term.output(), "hello\r\nhello\r\n");
}

TEST(ScriptedTerminal, ReportsExitCodesAndSignals) {
    // In the last case $$ is the shell itself, so it dies of the signal; a child killed that way
    // would instead show as an ordinary exit code, 128 + 15 = 143.
    const struct {
        const char* script;
        ExitStatus expected;
    } cases[] = {
        {"exit 0", ExitStatus::exited_with(0)},
        {"exit 3", ExitStatus::exited_with(3)},
        {"kill -TERM $$", ExitStatus::killed_by(SIGTERM)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptedTerminal term;
        ASSERT_TRUE(term.start(sh(c.script)));
        EXPECT_EQ(term.wait_for_exit(), c.expected);
    }
}

TEST(ScriptedTerminal, ReadsColoursAttributesGlyphsAndCursor) {
    ScriptedTerminal term;
    // The octal bytes 342 225 220 are the UTF-8 form of U+2550. The final sequences move the
    // cursor to row 5, column 10 and hide it.
    ASSERT_TRUE(term.start(sh("printf '\\033[1;31;44mR\\033[0;93;104mY\\033[0m\\342\\225\\220"
                              "\\033[5;10H\\033[?25l'")));
    ASSERT_EQ(term.wait_for_exit(), ExitStatus::exited_with(0));

    auto red = term.cell(1, 1);
    EXPECT_EQ(red.character, U'R');
    EXPECT_EQ(red.foreground, 1);
    EXPECT_EQ(red.background, 4);
    EXPECT_TRUE(red.bold);
    // Bright colours follow the eight plain ones: 93 gives 93 - 90 + 8 = 11 and 104 gives 104 -
    // 100 + 8 = 12. The leading 0 in the sequence is what drops the bold set for R.
    auto yellow = term.cell(1, 2);
    EXPECT_EQ(yellow.foreground, 11);
    EXPECT_EQ(yellow.background, 12);
    EXPECT_FALSE(yellow.bold);
    auto line = term.cell(1, 3);
    EXPECT_EQ(line.character, U'\u2550');
    EXPECT_EQ(line.text, "\u2550");
    EXPECT_EQ(line.foreground, testing_support::default_colour);
    EXPECT_EQ(line.background, testing_support::default_colour);

    // A full row is padded with blanks to 80 columns: three glyphs and 77 spaces. The size counts
    // bytes, and U+2550 takes three, so it is 5 + 77 = 82.
    EXPECT_EQ(term.screen_row(1).size(), std::string("RY\u2550").size() + 77);
    EXPECT_EQ(term.screen_row_trimmed(1), "RY\u2550");
    EXPECT_EQ(term.cursor(), (CellPosition{5, 10}));
    EXPECT_FALSE(term.cursor_visible());
}

TEST(ScriptedTerminal, KeepsTheAlternateScreenApartAsXtermDoes) {
    ScriptedTerminal term;
    // The read holds the program on the alternate screen until Enter arrives, so the test can look
    // at it before the switch back.
    ASSERT_TRUE(term.start(sh("printf 'shell\\033[?1049h\\033[Hdoor'; read x; "
                              "printf '\\033[?1049l'")));
    ASSERT_TRUE(term.wait_for_row(1, "door"));
    EXPECT_THAT(term.screen_text(), testing::Not(HasSubstr("shell")));
    term.press(Key::enter);
    ASSERT_EQ(term.wait_for_exit(), ExitStatus::exited_with(0));
    EXPECT_EQ(term.screen_row_trimmed(1), "shell");
}

TEST(ScriptedTerminal, GivesTheProgramItsSizeEnvironmentAndDirectory) {
    // The brackets make an unset variable visible as [], and stty prints rows before columns.
    const std::string probe =
        "echo \"[$TERM] [$LANG] [$LC_ALL] [$PROBE] [$LINES]\"; stty size; pwd";
    const testing_support::ScratchDirectory dir;
    ::setenv("LINES", "5", 1); // inherited LINES would override the pty size in curses

    ScriptedTerminal defaults;
    ASSERT_TRUE(defaults.start(sh(probe)));
    ASSERT_EQ(defaults.wait_for_exit(), ExitStatus::exited_with(0));
    // The last [] shows that the LINES=5 set above was not passed on.
    EXPECT_EQ(defaults.screen_row_trimmed(1), "[xterm-256color] [C.UTF-8] [C.UTF-8] [] []");
    EXPECT_EQ(defaults.screen_row_trimmed(2), "25 80");

    testing_support::TerminalOptions options;
    options.directory = dir.path();
    // TERM has a default, so giving it here also checks that the caller's value wins over it.
    options.environment = {{"PROBE", "on"}, {"TERM", "vt100"}};
    options.rows = 30;
    options.columns = 100;
    ScriptedTerminal custom;
    ASSERT_TRUE(custom.start(sh(probe), options));
    ASSERT_EQ(custom.wait_for_exit(), ExitStatus::exited_with(0));
    EXPECT_EQ(custom.screen_row_trimmed(1), "[vt100] [C.UTF-8] [C.UTF-8] [on] []");
    EXPECT_EQ(custom.screen_row_trimmed(2), "30 100");
    // The path must fit in the 100 columns, or it would wrap and this row would hold only its
    // beginning.
    EXPECT_EQ(custom.screen_row_trimmed(3), dir.path());
    EXPECT_EQ(custom.screen_row(30).size(), 100u);

    ::unsetenv("LINES");
}

// Each case fails at another stage: a bare name is searched for, a name with a slash goes straight
// to execve, and a good program stops at the change of directory.
TEST(ScriptedTerminal, StartFailuresAreReported) {
    const struct {
        std::vector<std::string> argv;
        std::string directory;
        const char* message;
    } cases[] = {
        {{"no-such-program-here"}, "", "not found"},
        {{"/no/such/program"}, "", "execve"},
        {{"true"}, "/no/such/directory", "chdir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ScriptedTerminal term;
        testing_support::TerminalOptions options;
        options.directory = c.directory;
        auto started = term.start(c.argv, options);
        EXPECT_FALSE(started);
        EXPECT_THAT(started.message(), HasSubstr(c.message));
    }
}

// The child echoes the bytes it receives in raw mode as hex.
std::string hex_of(std::string_view bytes) {
    std::string hex;
    // The byte must be unsigned: a negative char would be widened with its sign and print as
    // ffffffe2 instead of e2. As an example, ESC [ A becomes 1b5b41.
    for (unsigned char byte : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

TEST(ScriptedTerminal, SendsKeysAsXtermDoesInBothCursorModes) {
    struct Press {
        Key key;
        char alt; // when set, Alt+letter instead of the key
        std::string_view bytes;
    };
    // The Alt+c bytes stand in two literals because \x1bc would be read as one hex escape.
    const std::vector<Press> normal = {
        {Key::f1, 0, "\x1bOP"},
        {Key::f4, 0, "\x1bOS"},
        {Key::f5, 0, "\x1b[15~"},
        {Key::f9, 0, "\x1b[20~"},
        {Key::f10, 0, "\x1b[21~"},
        {Key::home, 0, "\x1b[H"},
        {Key::up, 0, "\x1b[A"},
        {Key::left, 0, "\x1b[D"},
        {Key::page_down, 0, "\x1b[6~"},
        {Key::enter, 0, "\r"},
        {Key::escape, 0, "\x1b"},
        {Key::backspace, 0, "\x7f"},
        {Key::enter, 'c',
         "\x1b"
         "c"},
    };
    // Application mode changes the cursor keys and Home from ESC [ to ESC O; F2 and Delete are
    // here to show that other keys keep their bytes.
    const std::vector<Press> application = {
        {Key::home, 0, "\x1bOH"}, {Key::up, 0, "\x1bOA"},   {Key::right, 0, "\x1bOC"},
        {Key::f2, 0, "\x1bOQ"},   {Key::del, 0, "\x1b[3~"},
    };
    const struct {
        const char* mode;
        const std::vector<Press>& presses;
    } runs[] = {{"", normal}, {"\\033[?1h", application}};

    for (const auto& run : runs) {
        std::string expected;
        for (const auto& p : run.presses) expected += p.bytes;
        SCOPED_TRACE(run.mode);
        ScriptedTerminal term;
        // Raw mode comes first, or Enter's CR would arrive as LF and keys would be echoed into the
        // output. od stops after exactly the expected count, 16 bytes for the application list, so
        // no end of file is needed; -v keeps it from folding repeated lines, and the bar marks the
        // end of the digits.
        ASSERT_TRUE(term.start(sh("stty raw -echo; printf '" + std::string(run.mode) + "ready'; " +
                                  "od -An -v -tx1 -N " + std::to_string(expected.size()) +
                                  " | tr -d ' \\n'; printf '|'")));
        // The mode sequence precedes this word in the output, so once it shows, the terminal knows
        // which cursor mode to use for the presses.
        ASSERT_TRUE(term.wait_for_text("ready"));
        for (const auto& p : run.presses) p.alt ? term.press_alt(p.alt) : term.press(p.key);
        EXPECT_TRUE(term.wait_for_output(hex_of(expected) + "|"));
    }
}

TEST(ScriptedTerminal, ShowsTheModeTheProgramLeftThePtyIn) {
    ScriptedTerminal term;
    // Each echo runs after its stty, so its word on the screen proves the mode is set. The closing
    // cat keeps the program alive while the second mode is read.
    ASSERT_TRUE(
        term.start(sh("stty -echo -icanon; echo off; read x; stty echo icanon; echo on; cat")));
    ASSERT_TRUE(term.wait_for_text("off"));
    EXPECT_EQ(term.terminal_mode().c_lflag & (ECHO | ICANON), 0u);
    term.send("\n");
    ASSERT_TRUE(term.wait_for_text("on"));
    // Both bits must be back; a test for non-zero would pass with just one.
    EXPECT_EQ(term.terminal_mode().c_lflag & (ECHO | ICANON), tcflag_t{ECHO | ICANON});
}

TEST(ScriptedTerminal, CallerChannelKeepsThePtyAsControllingTerminal) {
    // Standard input and output belong to the caller's channel, while /dev/tty and standard error
    // still reach the screen. The second read waits until the caller sends more or closes.
    const std::string script = "echo to-sysop >/dev/tty; echo to-stderr >&2; "
                               "[ -t 0 ] || echo stdin-not-tty; read line; echo \"said $line\"; "
                               "if read rest; then echo not-hung-up >/dev/tty; "
                               "else echo hung-up >/dev/tty; fi";
    for (auto channel : {CallerChannel::socket_pair, CallerChannel::pipe_pair}) {
        SCOPED_TRACE(channel == CallerChannel::socket_pair ? "socket pair" : "pipe pair");
        ScriptedTerminal term;
        testing_support::TerminalOptions options;
        options.caller = channel;
        ASSERT_TRUE(term.start(sh(script), options));
        ASSERT_TRUE(term.wait_for_text("to-sysop"));
        ASSERT_TRUE(term.wait_for_text("to-stderr"));
        ASSERT_TRUE(term.wait_for_caller("stdin-not-tty\n"));
        term.send_caller("hello\n");
        ASSERT_TRUE(term.wait_for_caller("said hello\n"));
        // Waiting does not consume: the read returns everything since the start, and the next one
        // finds nothing.
        EXPECT_EQ(term.read_caller(), "stdin-not-tty\nsaid hello\n");
        EXPECT_EQ(term.read_caller(), "");
        EXPECT_THAT(term.screen_text(), testing::Not(HasSubstr("said")));

        term.close_caller(); // the program must see end of file: no copy of our end leaked
        EXPECT_TRUE(term.wait_for_text("hung-up"));
        EXPECT_EQ(term.wait_for_exit(), ExitStatus::exited_with(0));

        ScriptedTerminal gone;
        ASSERT_TRUE(gone.start(sh("exit 0"), options));
        ASSERT_EQ(gone.wait_for_exit(), ExitStatus::exited_with(0));
        gone.send_caller("late\n"); // nobody reads it any more: must fail quietly, no SIGPIPE
    }
}

TEST(ScriptedTerminal, FailedWaitsReturnPromptlyWithTheScreen) {
    using std::chrono::steady_clock;
    ScriptedTerminal running;
    // The cat never ends by itself, so only the deadline can stop the wait.
    ASSERT_TRUE(running.start(sh("echo visible; cat")));
    ASSERT_TRUE(running.wait_for_text("visible"));
    auto begin = steady_clock::now();
    auto missed = running.wait_for_text("never", Deadline{100});
    auto waited = steady_clock::now() - begin;
    EXPECT_FALSE(missed);
    EXPECT_THAT(missed.message(), HasSubstr("100 ms passed"));
    EXPECT_THAT(missed.message(), HasSubstr(" 1|visible\n"));
    EXPECT_GE(waited, Deadline{100});
    EXPECT_LT(waited, std::chrono::seconds{5});

    ScriptedTerminal ended;
    ASSERT_TRUE(ended.start(sh("echo bye; exit 4")));
    begin = steady_clock::now();
    auto after_exit = ended.wait_for_row(1, "never"); // the default 10 s deadline
    EXPECT_FALSE(after_exit);
    // Well under the default deadline, so the wait must have ended because the program did.
    EXPECT_LT(steady_clock::now() - begin, std::chrono::seconds{5});
    EXPECT_THAT(after_exit.message(), HasSubstr("exited with code 4"));
    EXPECT_THAT(after_exit.message(), HasSubstr(" 1|bye\n"));
}

TEST(ScriptedTerminal, DestructorKillsAndReapsARunningProgram) {
    int pid = 0;
    {
        ScriptedTerminal term;
        // With exec, sleep takes over the shell's process, so the pid read below is that of the
        // sleeping program.
        ASSERT_TRUE(term.start(sh("echo up; exec sleep 1000")));
        ASSERT_TRUE(term.wait_for_text("up"));
        pid = term.pid();
    }
    errno = 0;
    // A child still running would give 0 and an unreaped one its pid; -1 with ECHILD means neither
    // is left.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD); // no longer a child of ours: it was reaped
}

} // namespace
