// What a caller's terminal shows after the door clears the screen.
#include "callers/caller_terminal.h"
#include "input/door_fixture.h"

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

} // namespace
} // namespace callers_test
