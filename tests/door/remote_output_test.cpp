// What the console output sends to a remote caller, with and without a
// carrier, and the status line it redraws on the local screen.
#include <string>

#include "door/output/emulator.h"
#include "support/door_fixture.h"
#include "support/screen_text.h"

namespace door_test {
namespace {

using testing_support::cell_attr;
using testing_support::screen_row;
using testing_support::screen_row_trimmed;

// Shares one incoming call among the tests below, which switch its carrier and read the bytes sent
// to it. The emulator is reset for each test because a sequence left unfinished would swallow the
// next test's text.
class RemoteOutput : public DoorSession {
  protected:
    void SetUp() override {
        DoorSession::SetUp();
        door::reset_emulator();
        line = &call_in();
    }
    // Borrowed from the fixture, not owned; set by SetUp before a test body runs.
    FakeLine* line = nullptr;
};

// One call or group of calls and the exact bytes it must send. The action is a plain function
// pointer, so its lambda can't capture anything.
struct SentCase {
    const char* name;
    bool ansi, carrier;
    void (*action)();
    std::string sent;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const SentCase& c, std::ostream* os) {
    *os << c.name;
}

class SentBytes : public RemoteOutput, public ::testing::WithParamInterface<SentCase> {};

// The comparison takes in the line's whole record, so a stray byte before or after the expected
// text fails too.
TEST_P(SentBytes, ReachTheCaller) {
    const SentCase& c = GetParam();
    OrbAnsiColor = c.ansi ? 1 : 0;
    line->has_carrier = c.carrier;
    c.action();
    EXPECT_EQ(line->sent, c.sent);
}

// Without a carrier, text from OrbPuts is held back, while the colour sequence and the bell still
// go out. With ANSI off, colour and cursor calls send nothing, and clearing falls back to a form
// feed with a carriage return behind it.
INSTANTIATE_TEST_SUITE_P(
    Remote, SentBytes,
    ::testing::Values(
        SentCase{"LineFeedGainsACarriageReturn", true, true, [] { OrbPuts("A\nB\r\n"); },
                 "A\n\rB\r\n\r"},
        SentCase{"PrintfSendsTheFormattedText", true, true, [] { OrbPrintf("%d\n", 42); },
                 "42\n\r"},
        SentCase{"NoCarrierNothingFromPutch", true, false, [] { OrbPuts("A\nB"); }, ""},
        SentCase{"SetColorSendsTheSgrText", true, true,
                 [] {
                     // 14 is 8 + 6: the 8 becomes bold (1) and the 6 becomes 33. Red and blue
                     // trade places between the two numberings, so background 1 is sent as 44 and
                     // foreground 4 as 31.
                     OrbSetColor(14, 0);
                     OrbSetColor(15, 1);
                     OrbSetColor(7, 0);
                     // Background 8 is sent as blink (5) over black (40). The leading 0 in each
                     // sequence drops the bold or blink set before it.
                     OrbSetColor(12, 8);
                 },
                 "\x1B[0;1;33;40m\x1B[0;1;37;44m\x1B[0;37;40m\x1B[0;5;1;31;40m"},
        SentCase{"SetColorIgnoresTheCarrier", true, false, [] { OrbSetColor(14, 0); },
                 "\x1B[0;1;33;40m"},
        SentCase{"SetColorWithAnsiOffSendsNothing", false, true, [] { OrbSetColor(14, 0); }, ""},
        SentCase{"GotoXYSendsTheRowFirst", true, true, [] { OrbGotoXY(41, 2); }, "\x1B[2;41H"},
        SentCase{"GotoXYWithAnsiOffSendsNothing", false, true, [] { OrbGotoXY(41, 2); }, ""},
        SentCase{"ClrScrWithAnsiHomesTheCursor", true, true, [] { OrbClrScr(); },
                 "\x1B[0;37;40m\x1B[2J\x1B[H"},
        SentCase{"ClrScrWithAnsiOffSendsFormFeed", false, true, [] { OrbClrScr(); }, "\f\r"},
        SentCase{"BeepRemoteIgnoresTheCarrier", true, false, [] { OrbBeepRemote(); }, "\a"}),
    CaseName());

TEST_F(RemoteOutput, LocalScreenShowsTheTextWithOrWithoutCarrier) {
    for (bool carrier : {true, false}) {
        SCOPED_TRACE(carrier ? "carrier" : "no carrier");
        line->has_carrier = carrier;
        // Clears the text of the pass before and homes the cursor, so both passes expect the same
        // rows.
        OrbClrScr();
        OrbPuts("A\nB");
        EXPECT_EQ(screen_row_trimmed(1), "A");
        EXPECT_EQ(screen_row_trimmed(2), "B");
        EXPECT_EQ(UICursorRow(), 2);
        EXPECT_EQ(UICursorColumn(), 2);
    }
}

TEST_F(RemoteOutput, LocalSessionNeverAsksForTheCarrier) {
    OrbBaudRate = 0;
    // Counts from zero here, so queries made during set-up don't matter.
    line->carrier_queries = 0;
    OrbPuts("A\nB");
    OrbPrintf("%s", "text");
    OrbSetColor(14, 1);
    OrbGotoXY(5, 5);
    OrbClrScr();
    OrbBeepRemote();
    EXPECT_EQ(line->sent, "");
    EXPECT_EQ(line->carrier_queries, 0);
    // Read after OrbClrScr, so the colour set earlier must also outlast the clear.
    EXPECT_EQ(OrbGetForeground(), 14); // the local side still acts
}

// The status rows hold junk; both ways of clearing leave the status line drawn.
TEST_F(RemoteOutput, ClrScrRedrawsTheStatusLine) {
    for (int ansi : {1, 0}) {
        SCOPED_TRACE(ansi);
        OrbAnsiColor = static_cast<std::int16_t>(ansi);
        // Junk is laid down again on each pass, or the status line drawn by the first would
        // satisfy the second.
        UIFill(24, 1, 25, 80, '#', 0x1E);
        OrbPuts("text");
        OrbClrScr();
        EXPECT_EQ(screen_row_trimmed(1), "");
        EXPECT_EQ(screen_row(24).substr(0, 14), " Ada Lovelace ");
        EXPECT_EQ(cell_attr(25, 80), 0x70);
        EXPECT_EQ(UICursorRow(), 1);
        EXPECT_EQ(UICursorColumn(), 1);
    }
}

// From row 25 the text area moves up one row, taking the 's' row from 2 to 1, and the character
// lands at row 23, column 1, whatever column the cursor was in.
TEST_F(RemoteOutput, CharacterBelowTheTextAreaScrollsAndRedrawsTheStatusLine) {
    UIFill(2, 1, 2, 80, 's', 0x07);
    UIFill(24, 1, 25, 80, '#', 0x1E);
    UICursorMove(25, 10);
    OrbPutch('X');
    EXPECT_EQ(screen_row(1), std::string(80, 's'));
    EXPECT_EQ(screen_row_trimmed(23), "X");
    EXPECT_EQ(UICursorRow(), 23);
    EXPECT_EQ(UICursorColumn(), 2);
    EXPECT_EQ(screen_row(24).substr(0, 14), " Ada Lovelace ");
    EXPECT_EQ(screen_row(25).find('#'), std::string::npos);
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(cell_attr(24, column), 0x70) << column;
    // Scrolling and redrawing the status line stay local: the caller gets the one character.
    EXPECT_EQ(line->sent, "X");
}

} // namespace
} // namespace door_test
