// The whole door on a pseudo-terminal, as the sysop sees it in a local logon.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "support/scratch.h"
#include "support/scripted_terminal.h"

namespace {

using testing_support::ExitStatus;
using testing_support::Key;
using testing_support::ScratchDirectory;
using testing_support::ScriptedTerminal;

const std::string bullet = "\u25A0"; // the code page 437 square bullet as the terminal shows it

// Gives each test its own directory and terminal. log_on brings the door up to the menu, and
// expect_terminal_given_back belongs after wait_for_exit, once the door can no longer change the
// screen.
class LocalLogon : public ::testing::Test {
  protected:
    void SetUp() override {
        // The third line comes back in the farewell, "Now returning to The Rusty Anchor".
        dir.write("door.cfg", "not used\n/nowhere\nThe Rusty Anchor\nMara Quill\n0\n");
    }

    void copy_example(const char* name) {
        std::filesystem::copy_file(std::string(POLLWICK_SOURCE_DIR) + "/examples/" + name,
                                   dir / name);
    }

    // The tests pass door.cfg as a bare name, so the door has to start in the directory where
    // SetUp wrote it.
    testing_support::TerminalOptions in_scratch() const {
        testing_support::TerminalOptions options;
        options.directory = dir.path();
        return options;
    }

    // Starts the door and logs on as Ada Lovelace, up to the menu's prompt.
    void log_on() {
        // A failed ASSERT returns from log_on alone; the calling test is marked as failed but
        // carries on with its next line.
        ASSERT_TRUE(sysop.start({POLLWICK_BINARY, "door.cfg", "LOCAL"}, in_scratch()));
        ASSERT_TRUE(sysop.wait_for_row(2, bullet + " Please enter your name: "));
        sysop.send("Ada Lovelace");
        sysop.press(Key::enter);
        ASSERT_TRUE(sysop.wait_for_text("Your Choice (V C R L D N A Q): "));
    }

    // After the door has gone: a blank screen and the terminal's own mode.
    void expect_terminal_given_back() {
        // 25 empty rows with a line feed between them make 24 line feeds.
        EXPECT_EQ(sysop.screen_text(), std::string(24, '\n')) << sysop.screen_dump();
        termios mode = sysop.terminal_mode();
        // Without echo and line-wise input the user's shell would be hard to use after the door
        // has gone.
        EXPECT_TRUE(mode.c_lflag & ECHO);
        EXPECT_TRUE(mode.c_lflag & ICANON);
    }

    ScratchDirectory dir;
    ScriptedTerminal sysop;
};

TEST_F(LocalLogon, AsksForANameShowsTheSessionAndQuitsCleanly) {
    ASSERT_TRUE(sysop.start({POLLWICK_BINARY, "door.cfg", "LOCAL"}, in_scratch()));
    ASSERT_TRUE(sysop.wait_for_output(bullet + " Local Logon"));
    ASSERT_TRUE(sysop.wait_for_row(2, bullet + " Please enter your name: "));
    // An empty name is not accepted: the prompt comes again one row down, on row 3 instead of 2.
    sysop.press(Key::enter);
    ASSERT_TRUE(sysop.wait_for_row(3, bullet + " Please enter your name: "));
    sysop.send("Ada Lovelace");
    sysop.press(Key::enter);

    ASSERT_TRUE(sysop.wait_for_row(24, "Ada Lovelace"));
    ASSERT_TRUE(sysop.wait_for_text("Pollwick! Main Menu"));
    EXPECT_TRUE(sysop.wait_for_text("(Q)uit"));
    EXPECT_TRUE(sysop.wait_for_text("Your Choice (V C R L D N A Q): "));
    // Copied after the menu's prompt has shown, when the status rows are filled in. substr counts
    // from 0, so index 32 is column 33 and the 14 characters of the title reach column 46.
    const std::string row24 = sysop.screen_row(24), row25 = sysop.screen_row(25);
    EXPECT_EQ(row24.substr(1, 12), "Ada Lovelace");
    EXPECT_EQ(row24.substr(32, 14), "Pollwick! v1.1") << "centred on column 40";
    EXPECT_EQ(row25.substr(51, 7), "(LOCAL)");
    EXPECT_EQ(row25.substr(65, 14), "Time Left:  60");

    sysop.send("q");
    ASSERT_TRUE(sysop.wait_for_row(6, "                    Now returning to The Rusty Anchor"));
    EXPECT_TRUE(
        sysop.wait_for_row(8, "                    Pollwick! is a free voting booth door."));
    EXPECT_EQ(sysop.wait_for_exit(), ExitStatus::exited_with(0)) << sysop.screen_dump();
    expect_terminal_given_back();
}

TEST_F(LocalLogon, MenuKeysFollowTheColourMode) {
    copy_example("menu.scr");
    copy_example("menu.txt");
    log_on();
    ASSERT_TRUE(sysop.wait_for_text("P  O  L  L  W  I  C  K  !"));
    // With no time to wait, this looks at what has already arrived, so it must follow the wait for
    // the menu.
    EXPECT_FALSE(sysop.wait_for_text("onstop", std::chrono::milliseconds(0)))
        << "the menu fits one page";

    sysop.send("x"); // not a menu key: the menu again, without a pause
    // This key switches ANSI off and on in either letter case, and the mode decides which menu
    // file is shown.
    sysop.send("a");
    ASSERT_TRUE(sysop.wait_for_text("Pollwick! - the voting booth door"))
        << "menu.txt once ANSI is off";
    sysop.send("A");
    ASSERT_TRUE(sysop.wait_for_text("P  O  L  L  W  I  C  K  !"))
        << "menu.scr once ANSI is on again";

    // Unlike the unknown key above, this one pauses, and the menu returns after enter.
    sysop.send("l");
    ASSERT_TRUE(sysop.wait_for_text("Press enter to continue."));
    sysop.press(Key::enter);
    ASSERT_TRUE(sysop.wait_for_text("P  O  L  L  W  I  C  K  !"));
    sysop.send("Q");
    EXPECT_EQ(sysop.wait_for_exit(), ExitStatus::exited_with(0)) << sysop.screen_dump();
}

TEST_F(LocalLogon, BuiltInMenuWhenTheAnsiScreenIsMissing) {
    // A logon starts with ANSI on, so with menu.txt alone the door falls back on its built-in
    // menu.
    copy_example("menu.txt");
    log_on();
    EXPECT_TRUE(sysop.wait_for_text("Pollwick! Main Menu")) << "menu.txt is only for plain text";
}

TEST_F(LocalLogon, TerminationAtTheMenuEndsTheSessionCleanly) {
    log_on();
    // An unhandled SIGTERM would end the process by signal. Exit code 0 shows that the door caught
    // it and left in its own way.
    ASSERT_EQ(::kill(sysop.pid(), SIGTERM), 0);
    EXPECT_EQ(sysop.wait_for_exit(), ExitStatus::exited_with(0)) << sysop.screen_dump();
    expect_terminal_given_back();
}

} // namespace
