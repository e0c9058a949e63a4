/*
 * Drives the terminal emulator with byte streams and compares screen cells, cursor, colours and
 * bell count with what is expected. One table of cases serves two tests: the first checks the
 * outcome itself, the second that cutting the same input at any point, or feeding it byte by byte,
 * changes nothing. A further fixture sends long random streams through the block writer and the
 * single-byte writer and compares fingerprints of the screen. Screen and colours are state shared
 * by the whole program, so each run starts with a reset.
 */
#include "door/emulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/door.h"
#include "door/local_screen.h"
#include "host/clock.h"
#include "host/console.h"
#include "screen/lowlevel.h"
#include "support/screen_text.h"

namespace {

using testing_support::cell_attr;
using testing_support::cell_char;
using testing_support::screen_row;
using testing_support::screen_row_trimmed;

using output_test::status_mark;

struct Attr {
    int row, column, attribute;
};

// The table fills these members by position, so a new one belongs at the end, with a default. Rows
// that stop early expect colour 7 on 0 and no bell.
struct Case {
    const char* name;
    std::string input;
    int row, column;                                    // cursor afterwards
    std::vector<std::pair<int, std::string>> rows = {}; // trimmed row text
    std::vector<Attr> attrs = {};
    // back takes in blink as its high bit: the case that sets blink on grey expects fore 0 and
    // back 15, cell attribute 0xF0.
    int fore = 7, back = 0;
    int bells = 0;
    // Output bypassing the emulator first, then the cursor put here (0: not moved).
    std::string prelude = {};
    int start_row = 0, start_column = 0;
    bool status_repainted = false; // rows 24-25 painted 70h by the scroll
};

// Without it the test library would print the raw bytes of a case in its messages.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Holds its own copy of the cells, since the next run overwrites video memory. The defaulted
// comparison covers cells, cursor and colours; bells are left out.
struct Snapshot {
    std::vector<std::uint8_t> cells;
    int row, column, fore, back;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot() {
    auto memory = screen::video_memory();
    return {{memory.begin(), memory.end()}, UICursorRow(), UICursorColumn(), UIFore, UIBack};
}

class Emulator : public output_test::LocalScreen<::testing::TestWithParam<Case>> {
  protected:
    // A blank text area, marked status rows, the emulator at its start, then
    // the case's prelude.
    void reset(const Case& c) {
        reset_screen();
        // The prelude is drawn before the cursor is placed, as drawing moves it.
        LocalPuts(c.prelude.c_str());
        if (c.start_row) UICursorMove(c.start_row, c.start_column);
        // Cleared last, so bells rung by the prelude are not counted.
        console_.bells = 0;
    }
};

TEST_P(Emulator, DrawsTheStream) {
    const Case& c = GetParam();
    reset(c);
    // Passed as a C string, so an input would end at its first zero byte; the cases contain none.
    OrbPuts(c.input.c_str());

    EXPECT_EQ(UICursorRow(), c.row);
    EXPECT_EQ(UICursorColumn(), c.column);
    EXPECT_EQ(UIFore, c.fore);
    EXPECT_EQ(UIBack, c.back);
    EXPECT_EQ(console_.bells, c.bells);
    for (const auto& [row, text] : c.rows)
        EXPECT_EQ(screen_row_trimmed(row), text) << "row " << row;
    for (const Attr& a : c.attrs)
        EXPECT_EQ(cell_attr(a.row, a.column), a.attribute) << a.row << "," << a.column;
    // Marks still in place show that the emulator left the rows alone. A scroll caused by a cursor
    // on row 24 or 25 blanks them instead; the attribute is 70h either way.
    const std::string status_row(80, c.status_repainted ? ' ' : static_cast<char>(status_mark));
    for (int row : {24, 25}) {
        EXPECT_EQ(screen_row(row), status_row) << "row " << row;
        EXPECT_EQ(cell_attr(row, 1), 0x70);
        EXPECT_EQ(cell_attr(row, 80), 0x70);
    }
}

// The emulator has to remember a half-read sequence between calls. Only agreement with the unsplit
// run is tested here; whether that result is right is for the test above.
TEST_P(Emulator, GivesTheSameResultWhenSplit) {
    const Case& c = GetParam();
    reset(c);
    OrbPuts(c.input.c_str());
    const Snapshot whole = snapshot();

    // Starts at 1 and stops short of the size so that both parts hold something: n bytes give n -
    // 1 splits, and a one-byte input gives none.
    for (std::size_t split = 1; split < c.input.size(); ++split) {
        reset(c);
        OrbPuts(c.input.substr(0, split).c_str());
        OrbPuts(c.input.substr(split).c_str());
        EXPECT_TRUE(snapshot() == whole) << "split at " << split;
    }
    reset(c);
    // The cast keeps a byte such as 0xB0 from arriving as a negative number where char is signed.
    for (const char ch : c.input) OrbPutch(static_cast<unsigned char>(ch));
    EXPECT_TRUE(snapshot() == whole) << "one byte at a time";
}

// The limit is close: 251 zeros and a 5 make 254 bytes with the escape and bracket, and the H
// still acts; with 253 digits the sequence is dropped and the H is drawn as text.
const std::string over_long_parameters(253, '7'); // with escape and bracket: 255 bytes

// Some results need working out. CountedMoves goes from 10,10 down 3, right 4, left 2 and up 5, to
// 8,12. ParametersWrapAt16Bits takes 65541 as 5 and 65539 as 3. SgrEmptyParameterResets reads the
// empty parameter as 0, which drops the bright set before it and leaves blue, 1. Erasing paints
// cells 0x07 though the current colours stay 14 on 1. The names become part of the test names, so
// they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, Emulator,
    ::testing::Values(
        // ---- plain text and controls
        Case{"PlainText", "Hello", 1, 6, {{1, "Hello"}}, {{1, 1, 0x07}}},
        Case{"HighBytesAreGlyphs", "\xB0\xFE", 1, 3, {{1, "\xB0\xFE"}}},
        Case{"BellRingsTheConsoleOnly", "\a", 1, 1, {{1, ""}}, {}, 7, 0, 1},
        Case{"BackspaceDoesNotErase", "ab\b", 1, 2, {{1, "ab"}}},
        Case{"DeleteActsAsBackspace", "ab\x7F\x7F", 1, 1, {{1, "ab"}}},
        Case{"TabFromColumnOne", "\tx", 1, 10, {{1, "        x"}}},
        Case{"TabToLastStop", "\x1B[1;66H\t", 1, 73},
        Case{"TabFromColumn73WrapsTheRow", "\x1B[1;73H\t", 2, 1},
        Case{"TabFromColumn75BlanksToTheEnd",
             "\x1B[1;70Hxxxxxxxxxxx\x1B[1;75H\t",
             2,
             1,
             {{1, std::string(69, ' ') + "xxxxx"}}},
        Case{"LineFeedReturnsToColumnOne", "ab\ncd", 2, 3, {{1, "ab"}, {2, "cd"}}},
        Case{"CarriageReturn", "abc\rX", 1, 2, {{1, "Xbc"}}},
        Case{"LineFeedOnRow23Scrolls",
             "top\x1B[2;1Hsecond\x1B[23;1Hbottom\n",
             23,
             1,
             {{1, "second"}, {22, "bottom"}, {23, ""}}},
        Case{"FormFeedClearsTheTextAreaPlain",
             "\x1B[1;33;44mtext\x1B[23;75Htext\f",
             1,
             1,
             {{1, ""}, {23, ""}},
             {{1, 1, 0x07}, {23, 80, 0x07}},
             14,
             1},
        // ---- escape seen
        Case{"EscapeThenLetterDrawsBoth", "\x1Bx", 1, 3, {{1, "\x1Bx"}}},
        Case{"SecondEscapeStartsTheSequence", "\x1B\x1B[5C", 1, 7, {{1, "\x1B"}}},
        Case{"EscapeThenLineFeedSkipsTheReturn", "ab\x1B\n", 2, 4, {{1, "ab\x1B"}}},
        Case{"EscapeThenTabOrBellIsAGlyph", "\x1B\t\x1B\a", 1, 5, {{1, "\x1B\t\x1B\a"}}},
        // ---- escape and bracket, no parameter
        Case{"BareMovesByOne", "\x1B[5;5H\x1B[A\x1B[C\x1B[C\x1B[B\x1B[B\x1B[D", 6, 6},
        Case{"BareUpStopsAtRowOne", "\x1B[1;9H\x1B[A", 1, 9},
        Case{"BareDownStopsAtRow23", "\x1B[23;5H\x1B[B", 23, 5},
        Case{"BareRightStopsAtColumn80", "\x1B[1;80H\x1B[C", 1, 80},
        Case{"BareLeftStopsAtColumnOne", "\x1B[D", 1, 1},
        Case{"BareHomes", "\x1B[5;5H\x1B[H\x1B[9;9H\x1B[F", 1, 1},
        Case{"EraseToEndOfLine",
             "\x1B[1;33;44m\x1B[5;60H" + std::string(20, 'x') + "\x1B[5;70H\x1B[K",
             5,
             70,
             {{5, std::string(59, ' ') + std::string(10, 'x')}},
             {{5, 69, 0x1E}, {5, 70, 0x07}, {5, 80, 0x07}},
             14,
             1},
        Case{"SaveAndRestore", "\x1B[4;9H\x1B[s\ntext\x1B[u", 4, 9},
        Case{"RestoreWithoutSave", "\x1B[5;5H\x1B[u", 1, 1},
        Case{"BareMIsAbandoned", "\x1B[mA", 1, 2, {{1, "A"}}},
        Case{"BareJIsAbandoned", "text\x1B[J", 1, 5, {{1, "text"}}},
        Case{"LeadingSemicolonIsAbandoned", "\x1B[;5H", 1, 3, {{1, "5H"}}},
        Case{"PrivateMarkerIsAbandoned", "\x1B[?25h", 1, 4, {{1, "25h"}}},
        // ---- parameters
        Case{"CursorPosition", "\x1B[10;20H", 10, 20},
        Case{"CursorPositionClamped", "\x1B[30;100H", 23, 80},
        Case{"RowAloneGoesToColumnOne", "\x1B[5;5H\x1B[7H", 7, 1},
        Case{"FMatchesH", "\x1B[7;3F", 7, 3},
        Case{"RowAndSemicolonDoNothing", "\x1B[5;5H\x1B[7;H", 5, 5},
        Case{"ZeroRowAndColumnCountAsOne", "\x1B[5;5H\x1B[0;0H", 1, 1},
        Case{"FurtherParametersIgnored", "\x1B[3;4;9H", 3, 4},
        Case{"ParametersWrapAt16Bits", "\x1B[65541;65539H", 5, 3},
        Case{"WrappedToZeroCountsAsOne", "\x1B[65536;3H", 1, 3},
        Case{"CountedMoves", "\x1B[10;10H\x1B[3B\x1B[4C\x1B[2D\x1B[5A", 8, 12},
        Case{"CountedUpStopsAtRowOne", "\x1B[3;3H\x1B[5A", 1, 3},
        Case{"CountedMovesHeldInTheTextArea", "\x1B[99B\x1B[200C", 23, 80},
        Case{"CountedLeftStopsAtColumnOne", "\x1B[1;9H\x1B[65535D", 1, 1},
        Case{"ZeroCountDoesNotMove", "\x1B[5;5H\x1B[0C\x1B[0A\x1B[0B\x1B[0D", 5, 5},
        Case{"EraseDisplay",
             "\x1B[1;33;44mtext\x1B[5;5H\x1B[2J",
             1,
             1,
             {{1, ""}},
             {{1, 1, 0x07}, {23, 80, 0x07}},
             14,
             1},
        Case{"EraseDisplayOnlyWithTwo", "text\x1B[1J\x1B[0J", 1, 5, {{1, "text"}}},
        Case{"StatusReportGoesToTheSavedPlace", "\x1B[4;9H\x1B[s\x1B[H\x1B[6n", 4, 9},
        Case{"StatusReportWithoutSaveGoesHome", "\x1B[4;9H\x1B[6n", 1, 1},
        Case{"StatusReportOnlyWithSix", "\x1B[4;9H\x1B[5n", 4, 9},
        Case{"FinalsWithParametersIgnored",
             "text\x1B[5;5H\x1B[1K\x1B[2s\x1B[3u\x1B[1z",
             5,
             5,
             {{1, "text"}}},
        Case{"ControlAsFinalIsConsumed", "\x1B[5\nX", 1, 2, {{1, "X"}}},
        Case{"LongestSequenceIsKept", "\x1B[" + std::string(251, '0') + "5H", 5, 1},
        Case{"OverLongSequenceIsAbandoned", "\x1B[" + over_long_parameters + "H", 1, 2, {{1, "H"}}},
        // ---- colours
        Case{"SgrBrightYellow", "\x1B[0;1;33;40mA", 1, 2, {}, {{1, 1, 0x0E}}, 14, 0},
        Case{"SgrForegroundKeepsBright", "\x1B[0;1;33;40m\x1B[30m", 1, 1, {}, {}, 8, 0},
        Case{"SgrBlackOnGrey", "\x1B[0;30;47m", 1, 1, {}, {}, 0, 7},
        Case{"SgrBlinkSetsTheBackgroundsHighBit",
             "\x1B[0;30;47m\x1B[5mA",
             1,
             2,
             {},
             {{1, 1, 0xF0}},
             0,
             15},
        Case{"SgrEmptyParameterResets", "\x1B[1;;34m", 1, 1, {}, {}, 1, 0},
        Case{"SgrTrailingEmptyParameterResets", "\x1B[1;33;44;m", 1, 1, {}, {}, 7, 0},
        Case{"SgrUnknownParametersIgnored", "\x1B[1;33m\x1B[4;22;39;49m", 1, 1, {}, {}, 14, 0},
        // ---- the cursor left on the status rows
        Case{"CharacterOnStatusRowScrollsFirst",
             "X",
             23,
             2,
             {{1, "second"}, {22, "last"}, {23, "X"}},
             {{23, 1, 0x07}, {23, 2, 0x07}},
             7,
             0,
             0,
             "\x1B[2;1Hsecond\x1B[23;1Hlast",
             24,
             1,
             true},
        Case{"SequenceOnLastRowScrollsFirst",
             "\x1B[5;5H",
             5,
             5,
             {{22, "last"}},
             {},
             7,
             0,
             0,
             "\x1B[23;1Hlast",
             25,
             10,
             true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A long random stream through the block path (runs of text drawn at once,
// the text area scrolled by turning its rows) and through LocalPutch one
// byte at a time must leave the same cells, attributes, cursor and colours
// after every block.
class EmulatorBlocks : public Emulator {
  protected:
    // The generator is taken by reference, so each round goes on where the last one stopped.
    // Pieces are added whole, so the text may end beyond length.
    static std::string random_stream(std::mt19937& random, std::size_t length) {
        auto pick = [&random](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };
        // The mix holds sequences that are obeyed, abandoned or broken into by another escape. The
        // last three, with 251 to 253 digits, straddle the length at which a sequence is given up.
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
                    // Bytes that act as controls are swapped for letters, 27 for b and 127 for x,
                    // so that the run stays plain text. Zero stays in, which is why the stream is
                    // passed on with its length and not as a C string.
                    if (b == 7 || b == 8 || b == 9 || b == 10 || b == 12 || b == 13 || b == 27 ||
                        b == 127)
                        b = 'a' + b % 26;
                    text.push_back(static_cast<char>(b));
                }
                break;
            }
            case 1:
                text += "\n\r";
                break;
            case 2:
                // pick can return its upper bound, hence the size less one.
                text += sequences[static_cast<std::size_t>(
                    pick(0, static_cast<int>(sequences.size()) - 1))];
                break;
            default:
                // Rows up to 30 and columns up to 90 lie past the 23 by 80 text area, and 0 lies
                // before it, so clamping is exercised too.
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
        // One hash per block instead of a full snapshot takes little memory and still shows at
        // which block two runs part. Differing hashes prove a difference; equal ones make sameness
        // only very likely.
        std::vector<std::size_t> fingerprints;
        std::size_t at = 0;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            // substr shortens the last block where its size runs past the end of the text, so the
            // position advances by the real length and not by blocks[i].
            const std::string_view block = std::string_view(text).substr(at, blocks[i]);
            at += block.size();
            // Depends on the block's index alone, so both runs move the cursor at the same points.
            // Block 96 puts it at row 24, column 17, and block 193 at row 25, column 34.
            if (i % 97 == 96)
                UICursorMove(24 + static_cast<int>(i % 2), 1 + static_cast<int>(i % 80));
            if (whole)
                door::local_write(
                    {reinterpret_cast<const std::uint8_t*>(block.data()), block.size()});
            else
                for (const char ch : block) LocalPutch(static_cast<unsigned char>(ch));
            const Snapshot now = snapshot();
            std::size_t hash = std::hash<std::string_view>()(
                {reinterpret_cast<const char*>(now.cells.data()), now.cells.size()});
            // Cursor and colours are folded in, since equal cells can hide a cursor gone astray.
            for (int v : {now.row, now.column, now.fore, now.back})
                hash = hash * 31 + static_cast<std::size_t>(v);
            fingerprints.push_back(hash);
        }
        return fingerprints;
    }
};

// TEST_F works here because reset is given its case as an argument and nothing calls GetParam,
// which would have no value.
TEST_F(EmulatorBlocks, BlockPathMatchesOneByteAtATime) {
    // A fixed seed gives the same streams on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 random(20261222);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const std::string text = random_stream(random, 200'000);
        std::vector<std::size_t> blocks;
        for (std::size_t total = 0; total < text.size();) {
            const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 3000)(random);
            blocks.push_back(n);
            total += n;
        }
        // The empty case has no prelude and moves no cursor. The second run is reset the same way,
        // as both must start from one state for their fingerprints to be comparable.
        reset(Case{});
        const std::vector<std::size_t> by_block = run(text, blocks, true);
        reset(Case{});
        const std::vector<std::size_t> by_byte = run(text, blocks, false);
        // Fatal, since std::mismatch below reads as many entries from by_byte as by_block has.
        ASSERT_EQ(by_block.size(), by_byte.size());
        const auto differs = std::mismatch(by_block.begin(), by_block.end(), by_byte.begin());
        EXPECT_TRUE(differs.first == by_block.end())
            << "first difference after block " << differs.first - by_block.begin();
    }
}

} // namespace
