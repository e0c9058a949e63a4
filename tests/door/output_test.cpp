/*
 * Drives the Orb output calls with the baud rate at 0 and checks what they leave on the local
 * side: cells, attributes, cursor, current colours, bells and returned counts. Each test starts
 * from the blank screen made in SetUp, with rows 24 and 25 marked. The calls share global state
 * such as OrbAnsiColor, the cursor and the emulator, so a loop over cases either resets the screen
 * or builds on what the case before left.
 */
#include <gtest/gtest.h>

#include <string>

#include "door/local_screen.h"
#include "door/orb.h"
#include "door/output/emulator.h"
#include "host/clock.h"
#include "host/console.h"
#include "screen/teletype.h"
#include "support/screen_text.h"

namespace {

using testing_support::cell_attr;
using testing_support::screen_row;
using testing_support::screen_row_trimmed;

// A local session on a blank screen whose status rows carry a mark.
class Output : public output_test::LocalScreen<> {
  protected:
    // The base class installs the fake hosts and the session settings but leaves the screen alone,
    // so the blanking has to be asked for here.
    void SetUp() override {
        LocalScreen::SetUp();
        reset_screen();
    }
    void expect_status_rows_kept() {
        for (int row : {24, 25}) EXPECT_EQ(screen_row(row), std::string(80, '=')) << row;
    }
};

TEST_F(Output, PutsDrawsLineFeedAsNewLineAndUsesTheLowByte) {
    OrbPuts("A\nB");
    // Only the low byte counts: 0x143 & 0xFF is 0x43, 'C'.
    OrbPutch(0x143); // 'C'
    EXPECT_EQ(screen_row_trimmed(1), "A");
    EXPECT_EQ(screen_row_trimmed(2), "BC");
    EXPECT_EQ(UICursorRow(), 2);
    EXPECT_EQ(UICursorColumn(), 3);
}

// Long output reaches the sysop's screen while it is being sent, not only
// when the door next waits.
TEST_F(Output, LongOutputKeepsTheSysopsScreenUpToDate) {
    // The fake clock moves only when told to, so each burst of output comes a full second after
    // the one before.
    clock_.advance(host::Millis(1000));
    for (int i = 0; i < 100; ++i) OrbPutch('a');
    const int after_first = console_.presents;
    EXPECT_GE(after_first, 1);
    clock_.advance(host::Millis(1000));
    for (int i = 0; i < 100; ++i) OrbPutch('b');
    EXPECT_GT(console_.presents, after_first);
    // A cell takes two bytes, character first. The 100 'a's fill cells 0 to 99, so byte 200 is the
    // first 'b', at row 2, column 21.
    EXPECT_EQ(console_.last_frame[2 * 100], 'b');
}

struct ColourCase {
    int foreground, background;
    int fore, back, cell;
};

TEST_F(Output, SetColorChangesTheLocalColours) {
    // The cell's attribute is background * 16 + foreground: 15 on 1 gives 0x1F.
    const ColourCase cases[] = {
        {14, 0, 14, 0, 0x0E}, {15, 1, 15, 1, 0x1F},
        {7, 0, 7, 0, 0x07},   {12, 8, 12, 8, 0x8C}, // background 8: black, blinking
        {0, 7, 0, 7, 0x70},
    };
    for (const ColourCase& c : cases) {
        OrbSetColor(c.foreground, c.background);
        EXPECT_EQ(OrbGetForeground(), c.fore) << c.foreground << "," << c.background;
        EXPECT_EQ(OrbGetBackground(), c.back) << c.foreground << "," << c.background;
        OrbPutch('x');
        EXPECT_EQ(cell_attr(1, UICursorColumn() - 1), c.cell);
    }
    EXPECT_EQ(screen_row_trimmed(1), std::string(5, 'x')); // no sequence shown as text
}

TEST_F(Output, SetColorWithAnsiOffChangesNothing) {
    OrbAnsiColor = 0;
    OrbSetColor(14, 1);
    EXPECT_EQ(OrbGetForeground(), 7);
    EXPECT_EQ(OrbGetBackground(), 0);
    EXPECT_EQ(UICursorColumn(), 1);
}

// Bold adds 8 to green's 2, giving foreground 10; the blink in the second sequence shows as 8 or
// more in the background.
TEST_F(Output, ColoursFollowSequencesInTheText) {
    OrbPuts("\x1B[1;32m\x1B[5m");
    EXPECT_EQ(OrbGetForeground(), 10);
    EXPECT_GE(OrbGetBackground(), 8);
}

TEST_F(Output, ClrScrClearsTheTextRowsOnly) {
    for (int ansi : {1, 0}) {
        OrbAnsiColor = static_cast<std::int16_t>(ansi);
        OrbSetColor(14, 1); // ignored with ANSI off
        OrbPuts("\x1B[5;5Htext");
        // Row 23 is the last text row. Its odd attribute shows whether the clear resets colours as
        // well as characters, up to column 80.
        UIFill(23, 1, 23, 80, '#', 0x1E);
        OrbClrScr();
        for (int row : {1, 5, 23}) EXPECT_EQ(screen_row_trimmed(row), "") << ansi << " " << row;
        EXPECT_EQ(cell_attr(23, 80), 0x07) << ansi;
        EXPECT_EQ(UICursorRow(), 1) << ansi;
        EXPECT_EQ(UICursorColumn(), 1) << ansi;
        expect_status_rows_kept();
    }
}

TEST_F(Output, GotoXYTakesTheColumnFirst) {
    OrbGotoXY(41, 2);
    EXPECT_EQ(UICursorRow(), 2);
    EXPECT_EQ(UICursorColumn(), 41);

    OrbAnsiColor = 0;
    OrbGotoXY(10, 10);
    EXPECT_EQ(UICursorRow(), 2);
    EXPECT_EQ(UICursorColumn(), 41);
    EXPECT_EQ(screen_row_trimmed(2), "");
}

TEST_F(Output, PrintfFormatsAndCountsTheCharactersSent) {
    EXPECT_EQ(OrbPrintf("%d-%s%c", 42, "ab", '!'), 6);
    EXPECT_EQ(screen_row_trimmed(1), "42-ab!");
    EXPECT_EQ(OrbPrintf("%s", ""), 0);
    EXPECT_EQ(UICursorColumn(), 7);
}

// 1,023 characters fill twelve rows of 80 and 63 columns of the thirteenth.
TEST_F(Output, PrintfCutsLongTextAt1023Characters) {
    // 1,022 is 12 * 80 + 62, which leaves the cursor in column 63 of row 13; from 1,023 on it
    // stays in column 64.
    const struct {
        int length, sent, row, column;
    } cases[] = {
        {1022, 1022, 13, 63}, {1023, 1023, 13, 64}, {1024, 1023, 13, 64}, {5000, 1023, 13, 64}};
    for (const auto& c : cases) {
        reset_screen();
        const std::string text(static_cast<std::size_t>(c.length), 'x');
        EXPECT_EQ(OrbPrintf("%s", text.c_str()), c.sent) << c.length;
        EXPECT_EQ(UICursorRow(), c.row) << c.length;
        EXPECT_EQ(UICursorColumn(), c.column) << c.length;
        EXPECT_EQ(screen_row_trimmed(c.row),
                  std::string(static_cast<std::size_t>(c.column) - 1, 'x'));
        EXPECT_EQ(screen_row_trimmed(c.row + 1), "");
    }
}

// The split falls inside a number: the first call ends in "1" and "0", the second adds ";20H". Row
// 10 comes out only if the emulator keeps its half-read parameter between calls.
TEST_F(Output, SequenceSplitAcrossPrintfCalls) {
    OrbPrintf("\x1B[1%d", 0);
    OrbPrintf(";%dH", 20);
    EXPECT_EQ(UICursorRow(), 10);
    EXPECT_EQ(UICursorColumn(), 20);
}

TEST_F(Output, BeepRemoteIsSilentLocally) {
    OrbBeepRemote();
    EXPECT_EQ(console_.bells, 0);
    EXPECT_EQ(screen_row_trimmed(1), "");
}

} // namespace
