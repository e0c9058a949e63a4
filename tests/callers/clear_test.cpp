// What a caller's terminal shows after the door clears the screen.
#include "callers/caller_terminal.h"
#include "support/door_fixture.h"

namespace callers_test {
namespace {

using ClearScreen = door_test::DoorSession;

// The cursor was left far down and to the right by the screen before.
TEST_F(ClearScreen, TheNextTextStartsAtTheTopLeftOfTheCallersScreen) {
    door_test::FakeLine& line = call_in();
    OrbPrintf("\x1B[20;48HBooth created.");
    OrbClrScr();
    OrbPrintf("Subject: ");

    CallerTerminal caller(true);
    caller.receive(line.sent);
    EXPECT_EQ(caller.row(1), "Subject:");
    EXPECT_EQ(caller.row(20), "");
    EXPECT_EQ(caller.cursor_row(), 1);
    EXPECT_EQ(caller.cursor_column(), 10);
}

// A terminal whose own background is white is cleared to the door's black,
// also after a screen file's reset to the terminal's default colours, and
// the door's colour holds on after the clear.
TEST_F(ClearScreen, ALightBackgroundTerminalIsClearedInTheDoorsColours) {
    door_test::FakeLine& line = call_in();
    for (const char* before : {"", "\x1B[0m", "\x1B[0;1;35;45m"}) {
        SCOPED_TRACE(before);
        line.sent.clear();
        OrbPrintf("%s", before);
        OrbSetColor(13, 0);
        OrbClrScr();
        OrbPrintf("Menu");

        CallerTerminal caller(true);
        caller.use_light_default_colours();
        caller.receive(line.sent);
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column)
                ASSERT_EQ(caller.background(row, column), 0)
                    << "row " << row << " column " << column;
        EXPECT_EQ(caller.row(1), "Menu");
        EXPECT_EQ(caller.foreground(1, 1), 5) << "the door's magenta (made light by bold)";
        EXPECT_EQ(OrbGetForeground(), 13);
    }
}

// Without ANSI the clear is a form feed, which many terminals take as a line
// feed: the next text still starts in column 1.
TEST_F(ClearScreen, APlainCallersNextTextStartsInColumnOne) {
    door_test::FakeLine& line = call_in();
    OrbAnsiColor = 0;
    OrbPrintf("%31s", "Booths");
    OrbClrScr();
    OrbPrintf("Header");

    CallerTerminal caller(false);
    caller.receive(line.sent);
    EXPECT_EQ(caller.row(caller.cursor_row()), "Header");
    EXPECT_EQ(caller.cursor_column(), 7);
}

} // namespace
} // namespace callers_test
