/*
 * Feeds text and escape sequences to the terminal emulator and checks what they leave on the local
 * screen. A table of cases is compared with written-out results, and each case's input is then cut
 * at every place, down to single bytes, and must end in the same snapshot. Long random streams go
 * down two output paths, and a hash of the snapshot is compared after each block. Cells, cursor
 * and colours live outside the tests and carry over from one pass to the next, so each pass begins
 * with reset().
 */
#include "door/output/emulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/local_screen.h"
#include "door/orb.h"
#include "host/clock.h"
#include "host/console.h"
#include "screen/teletype.h"
#include "support/screen_text.h"

namespace {

using testing_support::cell_attr;
using testing_support::cell_char;
using testing_support::screen_row;
using testing_support::screen_row_trimmed;

using output_test::status_mark;

// One cell's expected attribute byte: background in the high four bits, foreground in the low
// four. Background 1 with foreground 14 is 1 * 16 + 14 = 1Eh.
struct Attr {
    int row, column, attribute;
};

// Rows and columns count from 1 on the screen, which leaves 0 free to mean that no place was
// given.
struct Cursor {
    int row = 0, column = 0;
};

// One row of the table. The cases use designated initialisers, which must follow the order of
// declaration, so a new field has to go where the cases can still name theirs in order, and needs
// a default unless each case is to set it. Fields left out expect grey on black (7 on 0), no bells
// and untouched status rows.
struct Case {
    const char* name;
    std::string input;
    Cursor at;                                          // the cursor afterwards
    std::vector<std::pair<int, std::string>> rows = {}; // trimmed row text
    std::vector<Attr> attrs = {};
    int fore = 7, back = 0;
    int bells = 0;
    // Output bypassing the emulator first, then the cursor put here (0: not moved).
    std::string prelude = {};
    // Reaches rows 24 and 25, where the cases' own sequences cannot go: the emulator holds the
    // cursor to rows 1 to 23.
    Cursor start = {};
    bool status_repainted = false; // rows 24-25 painted 70h by the scroll
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing case would be printed as a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// What two passes over the same input must agree on. The bell count is not part of it; only
// DrawsTheStream checks that.
struct Snapshot {
    std::vector<std::uint8_t> cells;
    int row, column, fore, back;
    bool operator==(const Snapshot&) const = default;
};

// Copies the video memory, so a snapshot keeps its contents when later output changes the screen.
Snapshot snapshot() {
    auto memory = screen::video_memory();
    return {{memory.begin(), memory.end()}, UICursorRow(), UICursorColumn(), UIFore, UIBack};
}

// The case is handed to reset() as an argument and not fetched with GetParam(), so that the plain
// TEST_F of the derived fixture, which has no parameter, can call it with an empty Case.
class Emulator : public output_test::LocalScreen<::testing::TestWithParam<Case>> {
  protected:
    // A blank text area, marked status rows, the emulator at its start, then
    // the case's prelude.
    void reset(const Case& c) {
        reset_screen();
        LocalPuts(c.prelude.c_str());
        // Comes after the prelude, which moves the cursor itself. A row of 0 leaves the cursor
        // where the prelude ended.
        if (c.start.row) UICursorMove(c.start.row, c.start.column);
        // Zeroed last, so that only bells rung by the case's input are counted.
        console_.bells = 0;
    }
};

TEST_P(Emulator, DrawsTheStream) {
    const Case& c = GetParam();
    reset(c);
    OrbPuts(c.input.c_str());

    EXPECT_EQ(UICursorRow(), c.at.row);
    EXPECT_EQ(UICursorColumn(), c.at.column);
    EXPECT_EQ(UIFore, c.fore);
    EXPECT_EQ(UIBack, c.back);
    EXPECT_EQ(console_.bells, c.bells);
    // Trailing blanks are trimmed, so an expected "" means a blank row, while leading blanks
    // count: a tab from column 1 followed by x reads as eight blanks and x.
    for (const auto& [row, text] : c.rows)
        EXPECT_EQ(screen_row_trimmed(row), text) << "row " << row;
    for (const Attr& a : c.attrs)
        EXPECT_EQ(cell_attr(a.row, a.column), a.attribute) << a.row << "," << a.column;
    // The marks that reset() put on the status rows must still be there in full width, unless the
    // case expects a scroll from a status row, which leaves blanks. The attribute is 70h either
    // way, so the text alone tells the two apart.
    const std::string status_row(80, c.status_repainted ? ' ' : static_cast<char>(status_mark));
    for (int row : {24, 25}) {
        EXPECT_EQ(screen_row(row), status_row) << "row " << row;
        EXPECT_EQ(cell_attr(row, 1), 0x70);
        EXPECT_EQ(cell_attr(row, 80), 0x70);
    }
}

// The emulator has to carry an unfinished sequence from one call to the next. For ESC [ 5 C the
// cuts fall after ESC, after the bracket and after the 5, and each must still move the cursor five
// columns.
TEST_P(Emulator, GivesTheSameResultWhenSplit) {
    const Case& c = GetParam();
    reset(c);
    OrbPuts(c.input.c_str());
    const Snapshot whole = snapshot();

    // Starts at 1 and stops before the size, so neither part is empty. An input of one byte has no
    // place to cut and skips the loop.
    for (std::size_t split = 1; split < c.input.size(); ++split) {
        reset(c);
        // Each part is passed as a C string, which ends at its first NUL, so a case's input must
        // not contain one.
        OrbPuts(c.input.substr(0, split).c_str());
        OrbPuts(c.input.substr(split).c_str());
        EXPECT_TRUE(snapshot() == whole) << "split at " << split;
    }
    // The loop left the screen as its last cut drew it, so the single-byte pass needs a fresh
    // start too.
    reset(c);
    for (const char ch : c.input) OrbPutch(static_cast<unsigned char>(ch));
    EXPECT_TRUE(snapshot() == whole) << "one byte at a time";
}

// One byte past the limit. LongestSequenceIsKept has 2 + 251 + 1 = 254 bytes before its final H
// and still works; here 255 bytes come first, the sequence is dropped, and the H is drawn as text
// in column 1.
const std::string over_long_parameters(253, '7'); // with escape and bracket: 255 bytes

// Each name becomes part of a test's name, so it must be unique and hold only letters, digits and
// underscores. Some results worked out: parameters wrap at 65536, so 65541;65539 is row 5, column
// 3. CountedMoves starts at 10,10 and goes down 3, right 4, left 2 and up 5, to 8,12. Bright adds
// 8 to the foreground, so bright black is 8; blink adds 8 to the background, so 7 becomes 15 and
// the cell F0h. Erasing paints cells 07h but leaves the current colours alone, hence fore 14 and
// back 1 after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Emulator,
    ::testing::Values(
        // ---- plain text and controls
        Case{.name = "PlainText",
             .input = "Hello",
             .at = {1, 6},
             .rows = {{1, "Hello"}},
             .attrs = {{1, 1, 0x07}}},
        Case{.name = "HighBytesAreGlyphs",
             .input = "\xB0\xFE",
             .at = {1, 3},
             .rows = {{1, "\xB0\xFE"}}},
        Case{.name = "BellRingsTheConsoleOnly",
             .input = "\a",
             .at = {1, 1},
             .rows = {{1, ""}},
             .bells = 1},
        Case{.name = "BackspaceDoesNotErase", .input = "ab\b", .at = {1, 2}, .rows = {{1, "ab"}}},
        Case{.name = "DeleteActsAsBackspace",
             .input = "ab\x7F\x7F",
             .at = {1, 1},
             .rows = {{1, "ab"}}},
        Case{.name = "TabFromColumnOne", .input = "\tx", .at = {1, 10}, .rows = {{1, "        x"}}},
        Case{.name = "TabToLastStop", .input = "\x1B[1;66H\t", .at = {1, 73}},
        Case{.name = "TabFromColumn73WrapsTheRow", .input = "\x1B[1;73H\t", .at = {2, 1}},
        Case{.name = "TabFromColumn75BlanksToTheEnd",
             .input = "\x1B[1;70Hxxxxxxxxxxx\x1B[1;75H\t",
             .at = {2, 1},
             .rows = {{1, std::string(69, ' ') + "xxxxx"}}},
        Case{.name = "LineFeedReturnsToColumnOne",
             .input = "ab\ncd",
             .at = {2, 3},
             .rows = {{1, "ab"}, {2, "cd"}}},
        Case{.name = "CarriageReturn", .input = "abc\rX", .at = {1, 2}, .rows = {{1, "Xbc"}}},
        Case{.name = "LineFeedOnRow23Scrolls",
             .input = "top\x1B[2;1Hsecond\x1B[23;1Hbottom\n",
             .at = {23, 1},
             .rows = {{1, "second"}, {22, "bottom"}, {23, ""}}},
        Case{.name = "FormFeedClearsTheTextAreaPlain",
             .input = "\x1B[1;33;44mtext\x1B[23;75Htext\f",
             .at = {1, 1},
             .rows = {{1, ""}, {23, ""}},
             .attrs = {{1, 1, 0x07}, {23, 80, 0x07}},
             .fore = 14,
             .back = 1},
        // ---- escape seen
        Case{.name = "EscapeThenLetterDrawsBoth",
             .input = "\x1Bx",
             .at = {1, 3},
             .rows = {{1, "\x1Bx"}}},
        Case{.name = "SecondEscapeStartsTheSequence",
             .input = "\x1B\x1B[5C",
             .at = {1, 7},
             .rows = {{1, "\x1B"}}},
        Case{.name = "EscapeThenLineFeedSkipsTheReturn",
             .input = "ab\x1B\n",
             .at = {2, 4},
             .rows = {{1, "ab\x1B"}}},
        Case{.name = "EscapeThenTabOrBellIsAGlyph",
             .input = "\x1B\t\x1B\a",
             .at = {1, 5},
             .rows = {{1, "\x1B\t\x1B\a"}}},
        // ---- escape and bracket, no parameter
        Case{.name = "BareMovesByOne",
             .input = "\x1B[5;5H\x1B[A\x1B[C\x1B[C\x1B[B\x1B[B\x1B[D",
             .at = {6, 6}},
        Case{.name = "BareUpStopsAtRowOne", .input = "\x1B[1;9H\x1B[A", .at = {1, 9}},
        Case{.name = "BareDownStopsAtRow23", .input = "\x1B[23;5H\x1B[B", .at = {23, 5}},
        Case{.name = "BareRightStopsAtColumn80", .input = "\x1B[1;80H\x1B[C", .at = {1, 80}},
        Case{.name = "BareLeftStopsAtColumnOne", .input = "\x1B[D", .at = {1, 1}},
        Case{.name = "BareHomes", .input = "\x1B[5;5H\x1B[H\x1B[9;9H\x1B[F", .at = {1, 1}},
        Case{.name = "EraseToEndOfLine",
             .input = "\x1B[1;33;44m\x1B[5;60H" + std::string(20, 'x') + "\x1B[5;70H\x1B[K",
             .at = {5, 70},
             .rows = {{5, std::string(59, ' ') + std::string(10, 'x')}},
             .attrs = {{5, 69, 0x1E}, {5, 70, 0x07}, {5, 80, 0x07}},
             .fore = 14,
             .back = 1},
        Case{.name = "SaveAndRestore", .input = "\x1B[4;9H\x1B[s\ntext\x1B[u", .at = {4, 9}},
        Case{.name = "RestoreWithoutSave", .input = "\x1B[5;5H\x1B[u", .at = {1, 1}},
        Case{.name = "BareMIsAbandoned", .input = "\x1B[mA", .at = {1, 2}, .rows = {{1, "A"}}},
        Case{
            .name = "BareJIsAbandoned", .input = "text\x1B[J", .at = {1, 5}, .rows = {{1, "text"}}},
        Case{.name = "LeadingSemicolonIsAbandoned",
             .input = "\x1B[;5H",
             .at = {1, 3},
             .rows = {{1, "5H"}}},
        Case{.name = "PrivateMarkerIsAbandoned",
             .input = "\x1B[?25h",
             .at = {1, 4},
             .rows = {{1, "25h"}}},
        // ---- parameters
        Case{.name = "CursorPosition", .input = "\x1B[10;20H", .at = {10, 20}},
        Case{.name = "CursorPositionClamped", .input = "\x1B[30;100H", .at = {23, 80}},
        Case{.name = "RowAloneGoesToColumnOne", .input = "\x1B[5;5H\x1B[7H", .at = {7, 1}},
        Case{.name = "FMatchesH", .input = "\x1B[7;3F", .at = {7, 3}},
        Case{.name = "RowAndSemicolonDoNothing", .input = "\x1B[5;5H\x1B[7;H", .at = {5, 5}},
        Case{.name = "ZeroRowAndColumnCountAsOne", .input = "\x1B[5;5H\x1B[0;0H", .at = {1, 1}},
        Case{.name = "FurtherParametersIgnored", .input = "\x1B[3;4;9H", .at = {3, 4}},
        Case{.name = "ParametersWrapAt16Bits", .input = "\x1B[65541;65539H", .at = {5, 3}},
        Case{.name = "WrappedToZeroCountsAsOne", .input = "\x1B[65536;3H", .at = {1, 3}},
        Case{.name = "CountedMoves",
             .input = "\x1B[10;10H\x1B[3B\x1B[4C\x1B[2D\x1B[5A",
             .at = {8, 12}},
        Case{.name = "CountedUpStopsAtRowOne", .input = "\x1B[3;3H\x1B[5A", .at = {1, 3}},
        Case{.name = "CountedMovesHeldInTheTextArea", .input = "\x1B[99B\x1B[200C", .at = {23, 80}},
        Case{.name = "CountedLeftStopsAtColumnOne", .input = "\x1B[1;9H\x1B[65535D", .at = {1, 1}},
        Case{.name = "ZeroCountDoesNotMove",
             .input = "\x1B[5;5H\x1B[0C\x1B[0A\x1B[0B\x1B[0D",
             .at = {5, 5}},
        Case{.name = "EraseDisplay",
             .input = "\x1B[1;33;44mtext\x1B[5;5H\x1B[2J",
             .at = {1, 1},
             .rows = {{1, ""}},
             .attrs = {{1, 1, 0x07}, {23, 80, 0x07}},
             .fore = 14,
             .back = 1},
        Case{.name = "EraseDisplayOnlyWithTwo",
             .input = "text\x1B[1J\x1B[0J",
             .at = {1, 5},
             .rows = {{1, "text"}}},
        Case{.name = "StatusReportGoesToTheSavedPlace",
             .input = "\x1B[4;9H\x1B[s\x1B[H\x1B[6n",
             .at = {4, 9}},
        Case{.name = "StatusReportWithoutSaveGoesHome", .input = "\x1B[4;9H\x1B[6n", .at = {1, 1}},
        Case{.name = "StatusReportOnlyWithSix", .input = "\x1B[4;9H\x1B[5n", .at = {4, 9}},
        Case{.name = "FinalsWithParametersIgnored",
             .input = "text\x1B[5;5H\x1B[1K\x1B[2s\x1B[3u\x1B[1z",
             .at = {5, 5},
             .rows = {{1, "text"}}},
        Case{.name = "ControlAsFinalIsConsumed",
             .input = "\x1B[5\nX",
             .at = {1, 2},
             .rows = {{1, "X"}}},
        Case{.name = "LongestSequenceIsKept",
             .input = "\x1B[" + std::string(251, '0') + "5H",
             .at = {5, 1}},
        Case{.name = "OverLongSequenceIsAbandoned",
             .input = "\x1B[" + over_long_parameters + "H",
             .at = {1, 2},
             .rows = {{1, "H"}}},
        // ---- colours
        Case{.name = "SgrBrightYellow",
             .input = "\x1B[0;1;33;40mA",
             .at = {1, 2},
             .attrs = {{1, 1, 0x0E}},
             .fore = 14},
        Case{.name = "SgrForegroundKeepsBright",
             .input = "\x1B[0;1;33;40m\x1B[30m",
             .at = {1, 1},
             .fore = 8},
        Case{
            .name = "SgrBlackOnGrey", .input = "\x1B[0;30;47m", .at = {1, 1}, .fore = 0, .back = 7},
        Case{.name = "SgrBlinkSetsTheBackgroundsHighBit",
             .input = "\x1B[0;30;47m\x1B[5mA",
             .at = {1, 2},
             .attrs = {{1, 1, 0xF0}},
             .fore = 0,
             .back = 15},
        Case{.name = "SgrEmptyParameterResets", .input = "\x1B[1;;34m", .at = {1, 1}, .fore = 1},
        Case{.name = "SgrTrailingEmptyParameterResets", .input = "\x1B[1;33;44;m", .at = {1, 1}},
        Case{.name = "SgrUnknownParametersIgnored",
             .input = "\x1B[1;33m\x1B[4;22;39;49m",
             .at = {1, 1},
             .fore = 14},
        // ---- the cursor left on the status rows
        Case{.name = "CharacterOnStatusRowScrollsFirst",
             .input = "X",
             .at = {23, 2},
             .rows = {{1, "second"}, {22, "last"}, {23, "X"}},
             .attrs = {{23, 1, 0x07}, {23, 2, 0x07}},
             .prelude = "\x1B[2;1Hsecond\x1B[23;1Hlast",
             .start = {24, 1},
             .status_repainted = true},
        Case{.name = "SequenceOnLastRowScrollsFirst",
             .input = "\x1B[5;5H",
             .at = {5, 5},
             .rows = {{22, "last"}},
             .prelude = "\x1B[23;1Hlast",
             .start = {25, 10},
             .status_repainted = true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A long random stream through the block path (runs of text drawn at once,
// the text area scrolled by turning its rows) and through LocalPutch one
// byte at a time must leave the same cells, attributes, cursor and colours
// after every block.
class EmulatorBlocks : public Emulator {
  protected:
    // The generator is taken by reference, so each call goes on from where the last one stopped
    // and gives a different stream. length is a minimum: the last piece added is kept whole and
    // may run past it.
    static std::string random_stream(std::mt19937& random, std::size_t length) {
        // Both ends are included.
        auto pick = [&random](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };
        // The last three stand around the length limit: with ESC and bracket they have 253, 254
        // and 255 bytes before the final m, so the first two are kept and the third is dropped. In
        // these literals a hex digit must not directly follow \x1B, since the compiler would read
        // it as part of the escape.
        static const std::vector<std::string> sequences = {"\n",
                                                           "\r\n",
                                                           "\r",
                                                           "\t",
                                                           "\b",
                                                           "\x7F",
                                                           "\f",
                                                           "\a",
                                                           "\x1B[K",
                                                           "\x1B[2J",
                                                           "\x1B[s",
                                                           "\x1B[u",
                                                           "\x1B[6n",
                                                           "\x1B[A",
                                                           "\x1B[B",
                                                           "\x1B[C",
                                                           "\x1B[D",
                                                           "\x1B[H",
                                                           "\x1B[0;1;33;44m",
                                                           "\x1B[5m",
                                                           "\x1B[0m",
                                                           "\x1B[31m",
                                                           "\x1Bx",
                                                           "\x1B\x1B[m",
                                                           "\x1B[;5H",
                                                           "\x1B[23;1H",
                                                           "\x1B[22;75H",
                                                           "\x1B[3B",
                                                           "\x1B[40C",
                                                           "\x1B[7;H",
                                                           "\x1B[5\x1B[m",
                                                           "\x1B[;m",
                                                           "\x1B[" + std::string(251, '1') + "m",
                                                           "\x1B[" + std::string(252, '2') + "m",
                                                           "\x1B[" + std::string(253, '3') + "m"};
        std::string text;
        while (text.size() < length) {
            switch (pick(0, 3)) {
            case 0: { // a run of plain characters, code page 437 ones included
                const int n = pick(1, 200);
                for (int i = 0; i < n; ++i) {
                    int b = pick(0, 255);
                    // Bytes the emulator acts on are turned into letters so that the run stays
                    // plain: 7 becomes h (7 % 26 = 7), 27 becomes b and 127 becomes x. NUL is not
                    // among them and stays in the stream.
                    if (b == 7 || b == 8 || b == 9 || b == 10 || b == 12 || b == 13 || b == 27 ||
                        b == 127)
                        b = 'a' + b % 26;
                    text.push_back(static_cast<char>(b));
                }
                break;
            }
            // A quarter of the pieces are line ends, which keep bringing the cursor down to row
            // 23, where the text area scrolls.
            case 1:
                text += "\n\r";
                break;
            case 2:
                text += sequences[static_cast<std::size_t>(
                    pick(0, static_cast<int>(sequences.size()) - 1))];
                break;
            default:
                // The ranges go past both edges on purpose: 0 counts as 1, and 30;90 is held to
                // row 23, column 80.
                text +=
                    "\x1B[" + std::to_string(pick(0, 30)) + ";" + std::to_string(pick(0, 90)) + "H";
            }
        }
        return text;
    }

    // Feeds the stream in blocks; the cursor is put on a status row now and
    // then, as output that bypasses the emulator does.
    static std::vector<std::size_t> run(const std::string& text,
                                        const std::vector<std::size_t>& blocks, bool whole) {
        // A hash for each block instead of a full snapshot, so that a difference can be traced to
        // the block where it began without keeping a copy of the screen for each.
        std::vector<std::size_t> fingerprints;
        std::size_t at = 0;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            // substr stops at the end of the text, so the last block may be shorter than its
            // listed length.
            const std::string_view block = std::string_view(text).substr(at, blocks[i]);
            at += block.size();
            // Depends on the block's index alone, so both runs move the cursor at the same points.
            // Block 96 starts at row 24, column 17, and block 193 at row 25, column 34; 97 is odd,
            // so the two rows take turns. The next character must then scroll the text area first.
            if (i % 97 == 96)
                UICursorMove(24 + static_cast<int>(i % 2), 1 + static_cast<int>(i % 80));
            // The block goes with its length and not as a C string, because the stream may contain
            // NULs. The other branch sends the same bytes singly, as unsigned values, so that B0h
            // arrives as 176 even where char is signed.
            if (whole)
                door::local_write(
                    {reinterpret_cast<const std::uint8_t*>(block.data()), block.size()});
            else
                for (const char ch : block) LocalPutch(static_cast<unsigned char>(ch));
            const Snapshot now = snapshot();
            std::size_t hash = std::hash<std::string_view>()(
                {reinterpret_cast<const char*>(now.cells.data()), now.cells.size()});
            // Mixes in the cursor and colours, which the cells do not show. The multiplication may
            // overflow, which for an unsigned type just wraps, and does so alike in both runs.
            for (int v : {now.row, now.column, now.fore, now.back})
                hash = hash * 31 + static_cast<std::size_t>(v);
            fingerprints.push_back(hash);
        }
        return fingerprints;
    }
};

TEST_F(EmulatorBlocks, BlockPathMatchesOneByteAtATime) {
    // A fixed seed, so a failing round comes up again on the next run with the same standard
    // library. The one generator serves all four rounds and both the text and the block lengths.
    std::mt19937 random(20261222);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const std::string text = random_stream(random, 200'000);
        std::vector<std::size_t> blocks;
        // Adds lengths until they cover the text, so run() consumes all of it. With at most 3000
        // bytes a block there are at least 67 blocks, and about 133 on average.
        for (std::size_t total = 0; total < text.size();) {
            const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 3000)(random);
            blocks.push_back(n);
            total += n;
        }
        // An empty Case has no prelude and a start row of 0, so this only brings the screen and
        // the emulator back to their starting state.
        reset(Case{});
        const std::vector<std::size_t> by_block = run(text, blocks, true);
        // Without this the second run would start on the cells, colours and saved cursor the first
        // one left, and differ from its first block on.
        reset(Case{});
        // Uses the same block lengths although it sends single bytes, since the fingerprints are
        // compared block by block.
        const std::vector<std::size_t> by_byte = run(text, blocks, false);
        // Must stop the test on failure: the mismatch below is given no end for the second list
        // and would read past it if that were shorter.
        ASSERT_EQ(by_block.size(), by_byte.size());
        const auto differs = std::mismatch(by_block.begin(), by_block.end(), by_byte.begin());
        // The number reported counts from 0, so it is the index of the block in blocks.
        EXPECT_TRUE(differs.first == by_block.end())
            << "first difference after block " << differs.first - by_block.begin();
    }
}

} // namespace
