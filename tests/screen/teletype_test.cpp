/*
 * Drives the teletype, cursor, box and window routines against the in-memory screen and reads the
 * cells back as text and attributes. The tests share one starting state: a blank screen, a visible
 * cursor at home and colours 7 on 0. Most of them paint a known pattern, make one or two calls,
 * then check the cells that should change and the neighbours that should not. Window tests also
 * follow the cursor position and visibility, which an open window saves and its closing gives
 * back. The last test ends a child process on purpose, so its failure switch never reaches the
 * other tests.
 */
#include "screen/teletype.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "screen/blank_screen.h"
#include "support/screen_text.h"

namespace {

using testing_support::cell_attr;
using testing_support::cell_char;
using testing_support::screen_row;
using testing_support::screen_row_trimmed;

struct Position {
    int row, column;
    bool operator==(const Position&) const = default;
};
// GoogleTest finds this through the argument's namespace and prints a failed comparison as
// (row,column) instead of raw bytes.
std::ostream& operator<<(std::ostream& out, Position p) {
    return out << '(' << p.row << ',' << p.column << ')';
}
Position cursor_at() {
    return {UICursorRow(), UICursorColumn()};
}

class LowLevel : public screen_test::BlankScreen {
  protected:
    // The base resets the screen but not these two globals. UIPutc builds its attribute from them,
    // so a test that prints without choosing colours gets attribute 7.
    void SetUp() override {
        BlankScreen::SetUp();
        UIFore = 7;
        UIBack = 0;
    }
    // Row r of the text area filled with letter r, attribute r.
    static void fill_text_rows() {
        // Row 1 holds 'a' with attribute 1 and row 23 holds 'w' with attribute 23, so after a
        // scroll a row's letter tells where it came from. Rows 24 and 25 lie outside the text area
        // and are left as they were.
        for (int row = 1; row <= 23; ++row) UIFill(row, 1, row, 80, 'a' + row - 1, row);
    }
};

// The character is stored before the scroll: 'Z' lands at (23, 80) and travels up with its row, so
// row 22 ends as 79 'w' and the 'Z'. Its attribute is 1 * 16 + 14 = 0x1E.
TEST_F(LowLevel, PrintableAtTheLastTextCellScrollsAndReturnsToColumnOne) {
    fill_text_rows();
    UIFill(24, 1, 25, 80, 'S', 0x70);
    UIFore = 14;
    UIBack = 1;
    UICursorMove(23, 80);
    EXPECT_EQ(UIPutc('Z'), 'Z');
    EXPECT_EQ(cursor_at(), (Position{23, 1}));
    EXPECT_EQ(screen_row(22), std::string(79, 'w') + "Z");
    EXPECT_EQ(cell_attr(22, 80), 0x1E);
    EXPECT_EQ(screen_row(1), std::string(80, 'b'));
    EXPECT_EQ(screen_row(23), std::string(80, ' '));
    // The row that scrolls in is blank in attribute 7, not in the current colours 14 on 1.
    EXPECT_EQ(cell_attr(23, 1), 0x07);
    EXPECT_EQ(screen_row(24), std::string(80, 'S'));
    EXPECT_EQ(screen_row(25), std::string(80, 'S'));
}

// Backspace wraps from column 1 to column 80 of the row above and stops at (1, 1). Line feed and
// carriage return are separate moves: one changes only the row, the other only the column.
TEST_F(LowLevel, ControlCharactersMoveTheCursorWithoutErasing) {
    struct Case {
        const char* name;
        Position from;
        int character;
        Position to;
    };
    const Case cases[] = {
        {"backspace mid-row", {5, 7}, '\b', {5, 6}},
        {"backspace at column 1", {5, 1}, '\b', {4, 80}},
        {"backspace at home", {1, 1}, '\b', {1, 1}},
        {"line feed keeps the column", {10, 7}, '\n', {11, 7}},
        {"carriage return", {10, 7}, '\r', {10, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill_text_rows();
        UICursorMove(c.from.row, c.from.column);
        EXPECT_EQ(UIPutc(c.character), c.character);
        EXPECT_EQ(cursor_at(), c.to);
        // The starting row must still be whole, so a backspace that writes a space over a cell
        // fails here.
        EXPECT_EQ(screen_row(c.from.row), std::string(80, static_cast<char>('a' + c.from.row - 1)));
    }
}

// At the bottom of the text area the text moves instead of the cursor. Column 17 is kept because
// only a carriage return goes back to column 1.
TEST_F(LowLevel, LineFeedOnRow23ScrollsAndKeepsRowAndColumn) {
    fill_text_rows();
    UICursorMove(23, 17);
    UIPutc('\n');
    EXPECT_EQ(cursor_at(), (Position{23, 17}));
    EXPECT_EQ(screen_row(22), std::string(80, 'w'));
    EXPECT_EQ(screen_row(23), std::string(80, ' '));
}

TEST_F(LowLevel, PrintablesCarryTheCurrentColours) {
    struct Case {
        int fore, back, character, attribute;
    };
    // The attribute is back * 16 + fore, so 15 on 12 gives 0xCF. Codes 7 and 27 are here because
    // they must be stored as characters and advance the cursor, not ring a bell or start an escape
    // sequence.
    const Case cases[] = {
        {14, 1, 'A', 0x1E}, {15, 12, 'B', 0xCF}, {7, 0, 7, 0x07}, {2, 0, 27, 0x02}};
    UICursorMove(3, 1);
    for (const Case& c : cases) {
        UIFore = c.fore;
        UIBack = c.back;
        const int column = UICursorColumn();
        UIPutc(c.character);
        EXPECT_EQ(cell_char(3, column), c.character);
        EXPECT_EQ(cell_attr(3, column), c.attribute);
    }
    EXPECT_EQ(cursor_at(), (Position{3, 5}));
}

// The start column is the centre less half the length, rounded down: 40 - 9 / 2 = 36 and 40 - 10 /
// 2 = 35. The expected values are one lower because find counts from 0.
TEST_F(LowLevel, CenterRoundsHalfTheLengthDown) {
    UICenter(12, 40, "123456789");
    UICenter(13, 40, "1234567890");
    EXPECT_EQ(screen_row(12).find('1'), 35u);
    EXPECT_EQ(screen_row(13).find('1'), 34u);
}

// A box draws its frame only. The 'X' and its attribute 0x1F in the single inner cell must survive
// a frame drawn in 0x4E.
TEST_F(LowLevel, DoubleBoxOfThreeByThreeLeavesTheMiddleCell) {
    UIFillOne(2, 2, 'X', 0x1F);
    UIDrawBox(1, 1, 3, 3, 0, 0x4E);
    EXPECT_EQ(screen_row_trimmed(1), "\xC9\xCD\xBB");
    EXPECT_EQ(screen_row_trimmed(2), "\xBAX\xBA");
    EXPECT_EQ(screen_row_trimmed(3), "\xC8\xCD\xBC");
    EXPECT_EQ(cell_attr(1, 2), 0x4E);
    EXPECT_EQ(cell_attr(2, 3), 0x4E);
    EXPECT_EQ(cell_attr(2, 2), 0x1F);
}

// With two rows or two columns the span between the corners is empty: for rows 2 and 3 it would
// run from row 3 to row 2. The dots around each box show any edge drawn there by mistake.
TEST_F(LowLevel, SmallBoxesDrawNoEmptyEdges) {
    UIFill(1, 1, 23, 80, '.', 7);
    UIDrawBox(2, 3, 3, 7, 1, 7); // two rows: no vertical edges
    UIDrawBox(6, 3, 9, 4, 1, 7); // two columns: no horizontal edges
    EXPECT_EQ(screen_row(1).substr(0, 9), ".........");
    EXPECT_EQ(screen_row(2).substr(0, 9), "..\xDA\xC4\xC4\xC4\xBF..");
    EXPECT_EQ(screen_row(3).substr(0, 9), "..\xC0\xC4\xC4\xC4\xD9..");
    EXPECT_EQ(screen_row(4).substr(0, 9), ".........");
    EXPECT_EQ(screen_row(6).substr(0, 6), "..\xDA\xBF..");
    EXPECT_EQ(screen_row(7).substr(0, 6), "..\xB3\xB3..");
    EXPECT_EQ(screen_row(8).substr(0, 6), "..\xB3\xB3..");
    EXPECT_EQ(screen_row(9).substr(0, 6), "..\xC0\xD9..");
}

// UICursorOff stores the current shape in cursor_start_line and cursor_end_line, and UICursorOn
// puts it back. If a second UICursorOff stored the hidden shape, the cursor could not be shown
// again.
TEST_F(LowLevel, CursorShapeIsSavedOnceAndRestored) {
    EXPECT_EQ(UIIsCursorOn(), 1);
    UICursorOff();
    EXPECT_EQ(UIIsCursorOn(), 0);
    UICursorOff(); // must not capture the hidden shape
    EXPECT_EQ(cursor_start_line, 6);
    EXPECT_EQ(cursor_end_line, 7);
    UICursorOn();
    EXPECT_EQ(UIIsCursorOn(), 1);

    // A shape set after the first round must be saved afresh, so 0-13 comes back and not the older
    // 6-7.
    UICursorSet(0, 13);
    UICursorOff();
    UICursorOn();
    EXPECT_EQ(cursor_start_line, 0);
    EXPECT_EQ(cursor_end_line, 13);
    EXPECT_EQ(UIIsCursorOn(), 1);
    UICursorSet(0x20, 0); // a hidden shape stays hidden when shown
    EXPECT_EQ(UIIsCursorOn(), 0);
}

TEST_F(LowLevel, ConsoleCursorFollowsPositionAndVisibility) {
    UICursorMove(7, 33);
    UICursorOff();
    host::Cursor c = screen::cursor();
    EXPECT_EQ(c.row, 7);
    EXPECT_EQ(c.column, 33);
    EXPECT_FALSE(c.visible);
    UICursorOn();
    EXPECT_TRUE(screen::cursor().visible);
}

TEST_F(LowLevel, IsColorFollowsTheVideoMode) {
    // Only the first entry names the pair type; the braces after it take their type from that one.
    for (auto [mode, colour] : {std::pair{0, 0}, {1, 1}, {2, 0}, {3, 1}, {7, 0}}) {
        screen::set_video_mode(mode);
        EXPECT_EQ(UIIsColor(), colour) << "mode " << mode;
    }
}

TEST_F(LowLevel, WindowFacesAndBorders) {
    struct Case {
        int box;
        unsigned char corner, edge;
    };
    // Boxes 1 and 3 look the same, and box 2 has a frame of spaces, yet window->box keeps the
    // number passed in.
    const Case cases[] = {{0, 0xC9, 0xCD}, {1, 0xDA, 0xC4}, {3, 0xDA, 0xC4}, {2, ' ', ' '}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        UIFill(1, 1, 23, 80, '.', 7);
        UIWindowPtr window = UIWinOpen(5, 10, 8, 20, 0x1F, c.box);
        EXPECT_EQ(window->box, c.box);
        EXPECT_EQ(cell_char(5, 10), c.corner);
        EXPECT_EQ(cell_char(5, 15), c.edge);
        EXPECT_EQ(cell_char(6, 15), ' ');
        EXPECT_EQ(cell_attr(8, 20), 0x1F);
        EXPECT_EQ(cell_char(4, 10), '.');
        EXPECT_EQ(cell_char(5, 21), '.');
        // Closing takes over the window and returns null, so a caller can assign the result to its
        // own pointer.
        EXPECT_EQ(UIWinClose(std::move(window)), nullptr);
        EXPECT_EQ(screen_row(5), std::string(80, '.'));
    }
}

// Without a box argument nothing is drawn, but the area is still saved, the cursor goes to the
// window's top left corner and is hidden. Closing restores all of it, whatever was drawn or moved
// in between.
TEST_F(LowLevel, UndrawnWindowGivesBackAreaCursorAndVisibility) {
    fill_text_rows();
    UICursorMove(12, 40);
    UIWindowPtr window = UIWinOpen(3, 5, 6, 30, 0);
    EXPECT_EQ(screen_row(3), std::string(80, 'c')); // nothing drawn
    EXPECT_EQ(cursor_at(), (Position{3, 5}));
    EXPECT_EQ(UIIsCursorOn(), 0);
    UIFill(3, 5, 6, 30, '#', 0x70);
    UICursorMove(4, 9);
    UIWinClose(std::move(window));
    for (int row = 3; row <= 6; ++row)
        EXPECT_EQ(screen_row(row), std::string(80, static_cast<char>('a' + row - 1)));
    EXPECT_EQ(cell_attr(4, 5), 4);
    EXPECT_EQ(cursor_at(), (Position{12, 40}));
    EXPECT_EQ(UIIsCursorOn(), 1);
}

// The windows overlap in rows 8-15, columns 20-60, where the inner one has saved cells of the
// outer one. They must close in reverse order, or the inner restore would put those cells back on
// the screen.
TEST_F(LowLevel, HiddenCursorStaysHiddenAndNestedWindowsUnwind) {
    fill_text_rows();
    UICursorMove(2, 2);
    UICursorOff();
    UIWindowPtr outer = UIWinOpen(5, 5, 15, 60, 0x1F, 0);
    UIWindowPtr inner = UIWinOpen(8, 20, 20, 70, 0x4E, 1);
    inner = UIWinClose(std::move(inner));
    outer = UIWinClose(std::move(outer));
    for (int row = 1; row <= 23; ++row)
        EXPECT_EQ(screen_row(row), std::string(80, static_cast<char>('a' + row - 1)));
    EXPECT_EQ(cursor_at(), (Position{2, 2}));
    EXPECT_EQ(UIIsCursorOn(), 0);
}

TEST_F(LowLevel, ClosingNoWindowChangesNothing) {
    fill_text_rows();
    UICursorMove(9, 9);
    EXPECT_EQ(UIWinClose(nullptr), nullptr);
    EXPECT_EQ(cursor_at(), (Position{9, 9}));
    EXPECT_EQ(UIIsCursorOn(), 1);
    EXPECT_EQ(screen_row(9), std::string(80, 'i'));
}

TEST_F(LowLevel, ExhaustedHeapEndsTheProgramWithCode1) {
    const std::string path = testing::TempDir() + "window_oom_stdout";
    // A file left from an earlier run must not satisfy the text check below.
    std::remove(path.c_str());
    // The death test runs in a child process, so the redirected stdout and the failing allocations
    // end with it. EXPECT_EXIT can match only stderr, and the message goes to stdout, hence the
    // file. Code 2 keeps a failed redirection apart from the expected code 1.
    EXPECT_EXIT(
        {
            if (std::freopen(path.c_str(), "w", stdout) == nullptr) std::_Exit(2);
            screen::fail_window_allocations(true);
            UIWinOpen(1, 1, 10, 10, 7, 0);
        },
        testing::ExitedWithCode(1), "");
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "Not enough memory to open window\n");
    std::remove(path.c_str());
}

} // namespace
