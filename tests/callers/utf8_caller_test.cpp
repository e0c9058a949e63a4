// The whole door with callers on today's terminals: a UTF-8 terminal and a
// code page 437 one, each emulated by libvterm on the caller's socket and
// answering the start-up probe, with the sysop watching on the pty.
#include <filesystem>
#include <string>

#include "callers/caller_terminal.h"
#include "support/drop_file.h"
#include "support/scratch.h"
#include "support/scripted_terminal.h"

namespace callers_test {
namespace {

using testing_support::CallerChannel;
using testing_support::ExitStatus;
using testing_support::ScratchDirectory;
using testing_support::ScriptedTerminal;

const std::string prompt = "Your Choice (V C R L D N A Q): ";

// The first row that holds text, or 0.
int row_with(const CallerTerminal& caller, std::string_view text) {
    // Rows count from 1 to the terminal's default of 25, which leaves 0 free to mean that no row
    // matched.
    for (int row = 1; row <= 25; ++row)
        if (caller.row(row).find(text) != std::string::npos) return row;
    return 0;
}

class TodaysCaller : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.write("door.cfg", testing_support::door_cfg(dir.path()));
        dir.write("DOOR.SYS", testing_support::remote_door_sys("38400"));
        // The menu comes from the example in the source tree, so the rows and texts the tests
        // expect of it follow that file and change with it.
        std::filesystem::copy_file(std::string(POLLWICK_SOURCE_DIR) + "/examples/menu.scr",
                                   dir / "menu.scr");
    }

    // The door started, both probe questions answered by the caller's terminal.
    void call(ScriptedTerminal& door, CallerTerminal& caller) {
        testing_support::TerminalOptions options;
        options.directory = dir.path();
        options.caller = CallerChannel::socket_pair;
        // A failed ASSERT_TRUE returns from this function alone, which is why it returns void and
        // hands its results back through the references.
        ASSERT_TRUE(door.start({POLLWICK_BINARY, "door.cfg"}, options));
        // The second question comes only after the first is answered, so the reply must go back
        // inside the loop, before the next wait.
        for (int question = 0; question < 2; ++question) {
            ASSERT_TRUE(door.wait_for_caller("\x1B[6n"));
            show(door, caller);
        }
        ASSERT_TRUE(door.wait_for_caller(prompt));
        show(door, caller);
    }

    // What the door sent so far, on the caller's screen; its replies go back.
    static void show(ScriptedTerminal& door, CallerTerminal& caller) {
        // The replies come into being while the terminal receives the bytes, so they can be
        // collected only afterwards.
        caller.receive(door.read_caller());
        door.send_caller(caller.take_replies());
    }

    static void wait_and_show(ScriptedTerminal& door, CallerTerminal& caller,
                              std::string_view text) {
        ASSERT_TRUE(door.wait_for_caller(text));
        show(door, caller);
    }

    ScratchDirectory dir;
};

TEST_F(TodaysCaller, Utf8TerminalReadsTheBoxesAndItsTextIsStoredAsCodePage437) {
    ScriptedTerminal door;
    CallerTerminal caller(true);
    call(door, caller);
    EXPECT_EQ(row_with(caller, "╔════"), 3);
    EXPECT_EQ(row_with(caller, "║               P  O  L  L  W  I  C  K  !"), 4);
    EXPECT_EQ(row_with(caller, "│  [V] ■ Vote on a booth"), 9);
    EXPECT_EQ(row_with(caller, "├"), 0) << "no code page 437 byte shown as a stray glyph";

    door.send_caller("c");
    wait_and_show(door, caller, "Enter a brief description of the booth: ");
    // The text is 10 characters in 12 bytes. Six DELs remove one character each, not one byte, and
    // so take off the space and the second word. The left arrow changes nothing, and Enter then
    // submits Café.
    door.send_caller("Caf\xC3\xA9 cr\xC3\xA8me\x7F\x7F\x7F\x7F\x7F\x7F\x1B[D\r");
    wait_and_show(door, caller, "Press enter alone to abort.");
    EXPECT_NE(caller.row(2).find("Enter a brief description of the booth: Café"), std::string::npos)
        << caller.row(2);
    EXPECT_TRUE(door.wait_for_text("Café")) << "the sysop's screen";
    door.send_caller("Which?\r");
    // The third, empty answer ends the list of choices, leaving two.
    for (const char* choice : {"Yes\r", "No\r", "\r"}) {
        ASSERT_TRUE(door.wait_for_caller("Choice #"));
        door.send_caller(choice);
    }
    for (const char* question : {"add their own choice?", "remain anonymous?", "Save this booth?",
                                 "vote on this booth now?"}) {
        ASSERT_TRUE(door.wait_for_caller(question));
        // Comparing as string_view compares the text, not the pointers. Only the question about
        // saving gets a yes, so the booth is stored but not voted on.
        door.send_caller(std::string_view(question) == "Save this booth?" ? "y" : "n");
    }
    ASSERT_TRUE(door.wait_for_caller("Press enter to continue."));
    // Both keys go out together: Enter leaves the pause and q then quits the menu.
    door.send_caller("\rq");
    EXPECT_EQ(door.wait_for_exit(), ExitStatus::exited_with(0));
    // The files are read after the door has exited, when it can write no more. The title takes
    // four bytes, é being the single byte 0x82, and CR LF makes six.
    EXPECT_EQ(dir.read("booths.dat").substr(0, 6), "Caf\x82\r\n");

    const std::string log = dir.read("pollwick.log");
    EXPECT_NE(log.find("charset utf8: the probe moved 1 column"), std::string::npos) << log;
}

TEST_F(TodaysCaller, CodePage437TerminalGetsTheBytesAndSeesOthersText) {
    // The list holds a title and then the name of the booth's own file, which is written next
    // under that same name.
    dir.write("booths.dat", "Caf\x82\r\nCafe.dat\r\n");
    dir.write("Cafe.dat", "0\r\n12/21/1996\r\n0\r\nNight Owl\r\nWhere?\r\nHere\r\nThere\r\n");
    ScriptedTerminal door;
    CallerTerminal caller(false);
    call(door, caller);
    door.send_caller("l");
    // This looks at the bytes on the line, not at the emulated screen: 0x82 must arrive as it is
    // stored, with no conversion to UTF-8.
    ASSERT_TRUE(door.wait_for_caller("Caf\x82"));
    door.send_caller("\rq");
    EXPECT_EQ(door.wait_for_exit(), ExitStatus::exited_with(0));
    const std::string log = dir.read("pollwick.log");
    EXPECT_NE(log.find("charset cp437: the probe moved 2 columns"), std::string::npos) << log;
}

// ESC c would reset the caller's terminal, and stored in the subject every
// later reader's; the Escape is neither echoed nor stored.
TEST_F(TodaysCaller, AnEscapeAtAPromptResetsNoTerminalAndIsNotStored) {
    ScriptedTerminal door;
    CallerTerminal caller(false);
    call(door, caller);
    door.send_caller("c");
    wait_and_show(door, caller, "Enter a brief description of the booth: ");
    door.send_caller("\x1B"
                     "cats\r");
    wait_and_show(door, caller, "Press enter alone to abort.");
    EXPECT_NE(caller.row(2).find("Enter a brief description of the booth: cats"), std::string::npos)
        << caller.row(2);
    door.send_caller("Which?\r");
    for (const char* choice : {"Yes\r", "No\r", "\r"}) {
        ASSERT_TRUE(door.wait_for_caller("Choice #"));
        door.send_caller(choice);
    }
    for (const char* question : {"add their own choice?", "remain anonymous?", "Save this booth?",
                                 "vote on this booth now?"}) {
        ASSERT_TRUE(door.wait_for_caller(question));
        door.send_caller(std::string_view(question) == "Save this booth?" ? "y" : "n");
    }
    ASSERT_TRUE(door.wait_for_caller("Press enter to continue."));
    door.send_caller("\r");
    ASSERT_TRUE(door.wait_for_caller(prompt));
    door.send_caller("q");
    EXPECT_EQ(door.wait_for_exit(), ExitStatus::exited_with(0));
    EXPECT_EQ(dir.read("booths.dat").substr(0, 6), "cats\r\n");
}

// A client in line mode sends the menu letter with its Enter in one packet:
// the listing's pause still waits, and its answer is the next key.
TEST_F(TodaysCaller, ALineModeClientsHotKeyLeavesThePauseWaiting) {
    ScriptedTerminal door;
    CallerTerminal caller(false);
    call(door, caller);
    door.send_caller("l\r\n");
    ASSERT_TRUE(door.wait_for_caller("Press enter to continue."));
    door.send_caller("l"); // answers the pause: no second listing
    ASSERT_TRUE(door.wait_for_caller(prompt));
    door.send_caller("q");
    EXPECT_EQ(door.wait_for_exit(), ExitStatus::exited_with(0));
}

} // namespace
} // namespace callers_test
