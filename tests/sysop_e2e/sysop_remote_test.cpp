// The whole door with a remote caller on standard input and output and the
// sysop at the terminal: the drop to a shell and a chat, as the caller
// receives them.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "door/orb.h"
#include "support/drop_file.h"
#include "support/scratch.h"
#include "support/scripted_terminal.h"

namespace {

using testing_support::CallerChannel;
using testing_support::ExitStatus;
using testing_support::Key;
using testing_support::ScratchDirectory;
using testing_support::ScriptedTerminal;

// Runs the real door binary with a caller on a socket pair and the sysop on a scripted terminal,
// and compares the bytes the caller receives with what the sysop's screen showed. screen_of takes
// the picture before an interruption; expect_repaint checks that the bytes sent afterwards paint
// the same cells and restore the cursor. The waits and the draining reads between steps matter:
// they make the next read start at the output under test.
const std::string prompt = "Your Choice (V C R L D N A Q): ";

std::string colour(int attribute) {
    std::array<char, 16> sequence{};
    return ibmtoansi(attribute, sequence.data());
}

std::string at(int row, int column) {
    return "\x1B[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Skips from ESC [ to the next 'm', so it fits text whose only sequences are colours: a cursor
// move would take the characters after it along, up to an 'm'. The index rests on the 'm' and the
// loop's own step passes it. An unfinished sequence ends the result.
std::string without_colours(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\x1B[") == 0) {
            i = text.find('m', i);
            if (i == std::string::npos) break;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// What the sysop saw, to be repainted: rows 1-22 and 78 cells of row 23.
struct Screen {
    std::string cells;
    testing_support::CellPosition cursor;
};
Screen screen_of(const ScriptedTerminal& sysop) {
    Screen screen{{}, sysop.cursor()};
    for (int row = 1; row <= 22; ++row) screen.cells += sysop.screen_row(row);
    // Rows are joined without line ends, because the repaint is compared as one run of characters.
    screen.cells += sysop.screen_row(23).substr(0, 78);
    return screen;
}

// The caller's bytes from the clear that starts a repaint: the screen's
// characters in its colours, then " \b" and the cursor put back.
void expect_repaint(const std::string& sent, const Screen& before) {
    const std::string clear_screen = "\x1B[2J\x1B[H";
    const std::size_t clear = sent.find(clear_screen);
    ASSERT_NE(clear, std::string::npos) << sent;
    const std::string back = " \b" + at(before.cursor.row, before.cursor.column);
    const std::size_t painted_at = clear + clear_screen.size();
    // Keeps the unsigned length computed below from wrapping round when too little was sent.
    ASSERT_GE(sent.size(), painted_at + back.size());
    EXPECT_EQ(sent.substr(sent.size() - back.size()), back);
    const std::string painted = sent.substr(painted_at, sent.size() - back.size() - painted_at);
    EXPECT_EQ(without_colours(painted), before.cells);
}

TEST(SysopAtTheDoor, ShellAndChatReachTheCallerAsSent) {
    ScratchDirectory dir;
    dir.write("door.cfg", "GAP\n" + dir.path() + "\nThe Rusty Anchor\nMara Quill\n0\n");
    dir.write("DOOR.SYS", testing_support::remote_door_sys("38400"));
    ScriptedTerminal door;
    testing_support::TerminalOptions options;
    options.directory = dir.path();
    options.caller = CallerChannel::socket_pair;
    // /bin/true exits at once, so the door returns from the shell without anybody typing EXIT.
    options.environment = {{"SHELL", "/bin/true"}};
    ASSERT_TRUE(door.start({POLLWICK_BINARY, "door.cfg"}, options));
    ASSERT_TRUE(door.wait_for_caller(prompt));
    ASSERT_TRUE(door.wait_for_text(prompt));
    door.read_caller();

    Screen before = screen_of(door);
    door.press_alt('d');
    ASSERT_TRUE(door.wait_for_output("Type EXIT to return to the door....."));
    // The cursor move closes the repaint, so once it has arrived the whole repaint can be read.
    ASSERT_TRUE(door.wait_for_caller(" \b" + at(before.cursor.row, before.cursor.column)));
    std::string sent = door.read_caller();
    const std::string told = colour(14) + "\n\rYour sysop has dropped to DOS.....\n\r";
    EXPECT_EQ(sent.substr(0, told.size()), told);
    expect_repaint(sent, before);
    ASSERT_TRUE(door.wait_for_text(prompt)) << door.screen_dump();

    before = screen_of(door);
    door.press(Key::f10);
    // The bar fills row 11 and the title is then written over it from column 33. The cursor ends
    // at the top left, in the colour of the sysop's half.
    const std::string split = colour(7) + "\x1B[2J\x1B[H" + colour(9) + at(11, 1) + colour(14) +
                              std::string(80, '\xCD') + at(11, 33) + "[" + colour(10) +
                              " Chat Mode " + colour(14) + "]" + at(1, 1) + colour(15);
    ASSERT_TRUE(door.wait_for_caller(split));
    ASSERT_TRUE(door.wait_for_text("[ Chat Mode ]"));
    door.send("hi");
    ASSERT_TRUE(door.wait_for_caller("hi"));
    door.send_caller("yo\x1B");
    ASSERT_TRUE(door.wait_for_caller(colour(11) + at(12, 1) + "yo\x1B"));
    ASSERT_TRUE(door.wait_for_row(12, "yo")) << "the caller's Escape did not end the chat";
    door.read_caller();
    door.press(Key::escape);
    ASSERT_TRUE(door.wait_for_caller(" \b" + at(before.cursor.row, before.cursor.column)));
    sent = door.read_caller();
    // at(1, 3) is the six bytes ESC [ 1 ; 3 H: the sysop's "hi" took columns 1 and 2, so the
    // cursor goes back to column 3.
    EXPECT_EQ(sent.substr(0, 6 + colour(15).size()), colour(15) + at(1, 3));
    expect_repaint(sent, before);
    ASSERT_TRUE(door.wait_for_text(prompt)) << door.screen_dump();

    door.send_caller("q");
    EXPECT_EQ(door.wait_for_exit(), ExitStatus::exited_with(0)) << door.screen_dump();
}

} // namespace
