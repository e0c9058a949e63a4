/*
 * Checks the screen primitives byte for byte against video memory, then the way that memory
 * reaches the console. The drawing tests fill, move, save or restore rectangles and compare cells
 * or whole snapshots, so a stray write outside the rectangle shows up as well. Other tests cover
 * the choice of video mode at start-up. The key tests install a fake clock and console, which let
 * them count presents, inspect the last frame and step time by single milliseconds.
 */
#include "screen/video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "host/clock.h"
#include "screen/blank_screen.h"
#include "screen/sysop_console.h"
#include "screen/teletype.h"
#include "support/screen_text.h"

namespace {

using testing_support::cell_attr;
using testing_support::cell_char;
using testing_support::screen_row;
using Cells = std::array<std::uint8_t, host::screen_bytes>;

// Video memory is live, so a test needs this copy to compare with after drawing. The array is not
// cleared first; the copy has to fill all of it.
Cells snapshot() {
    Cells cells;
    auto memory = screen::video_memory();
    std::copy(memory.begin(), memory.end(), cells.begin());
    return cells;
}

// Gives the byte offset of a cell's character; the attribute is the next byte. Rows and columns
// count from 1, with 160 bytes to a row: (4, 10) is 3 * 160 + 9 * 2 = 498.
std::size_t at(int row, int column) {
    return static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2);
}

// Every cell different: character from its column, attribute from its row.
void paint_pattern() {
    // Characters run from 33 to 112 across the 80 columns, so none repeats within a row, and the
    // attribute separates the rows. A cell copied to the wrong place is therefore always seen.
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            UIFillOne(row, column, 33 + (column - 1) % 90, row);
}

using Video = screen_test::BlankScreen;

// The choice depends only on the mode and adapter passed in, so no screen fixture is needed. A
// set_mode of -1 means the mode stays: 2, 3 and 7 are kept, while 0 and 1 become 3. Mode 7 uses
// segment 0xB000 and is direct even without an EGA; the colour modes are direct only with one.
TEST(ChooseVideo, FollowsTheAdapterAndMode) {
    struct Case {
        int mode;
        bool ega;
        int set_mode;
        unsigned segment;
        int direct;
    };
    const Case cases[] = {
        {3, true, -1, 0xB800, 1},  {2, true, -1, 0xB800, 1},  {7, false, -1, 0xB000, 1},
        {3, false, -1, 0xB800, 0}, {2, false, -1, 0xB800, 0}, {1, true, 3, 0xB800, 1},
        {1, false, 3, 0xB800, 0},  {0, true, 3, 0xB800, 1},   {7, true, -1, 0xB000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " ega " << c.ega);
        const screen::VideoChoice choice = screen::choose_video({c.mode, c.ega});
        EXPECT_EQ(choice.set_mode, c.set_mode);
        EXPECT_EQ(choice.segment, c.segment);
        EXPECT_EQ(choice.direct, c.direct);
    }
}

// The 'X' tells the two paths apart: keeping mode 3 must not clear the screen, while replacing
// mode 1 must leave it blank in attribute 7.
TEST_F(Video, InitializeKeepsTextModeAndReplacesOthersWithABlankMode3) {
    UIFillOne(5, 5, 'X', 0x1E);
    UIInitialize();
    EXPECT_EQ(screen::video_mode(), 3);
    EXPECT_EQ(UIDisplaySeg, 0xB800u);
    EXPECT_EQ(UIDirect, 1);
    EXPECT_EQ(cell_char(5, 5), 'X');

    screen::set_video_mode(1);
    UIInitialize();
    EXPECT_EQ(screen::video_mode(), 3);
    EXPECT_EQ(cell_char(5, 5), ' ');
    EXPECT_EQ(cell_attr(5, 5), 0x07);
}

TEST_F(Video, FillCoversExactlyTheRectangle) {
    UIFill(24, 1, 25, 80, ' ', 112);
    // Both corners are inclusive, so equal corners mean one cell and not an empty rectangle.
    UIFill(3, 10, 3, 10, 'Q', 0x4F);
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            const bool status = row >= 24;
            const bool single = row == 3 && column == 10;
            EXPECT_EQ(cell_char(row, column), single ? 'Q' : ' ');
            EXPECT_EQ(cell_attr(row, column), status ? 112 : single ? 0x4F : 7);
        }
}

// A bottom above the top, or a right edge before the left, means no cells. The zero-filled buffer
// and the pattern make a single restored or moved cell visible, since no painted cell holds zeros.
TEST_F(Video, EmptyRectanglesTouchNothing) {
    paint_pattern();
    const Cells before = snapshot();
    std::array<unsigned char, 16> buffer{};
    UIFill(5, 1, 4, 80, 'X', 1);
    UIFill(1, 10, 25, 9, 'X', 1);
    UIRestore(5, 5, 4, 8, buffer.data());
    UIMove(5, 10, 5, 9, 1, 1);
    UIMove(5, 1, 4, 80, 1, 1);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Video, NothingOutsideTheScreenIsWritten) {
    // The fill is cut to rows 24-25 and columns 70-80, which leaves 11 cells in each row.
    UIFill(24, 70, 40, 200, 'X', 1);
    UIOutStr(25, 79, "ABCD");
    // Clipping is done cell by cell. 'A' and 'B' fall before the screen and are dropped, but the
    // text still advances, so 'C' and 'D' land at (1, 1) and (1, 2).
    UIOutStr(0, 79, "ABCD");
    EXPECT_EQ(screen_row(24).substr(69), std::string(11, 'X'));
    EXPECT_EQ(screen_row(25).substr(78), "AB");
    EXPECT_EQ(screen_row(1).substr(0, 2), "CD");

    std::vector<unsigned char> buffer(4 * 4 * 2, 0xEE);
    // The buffer keeps the layout of the full 4x4 request, 8 bytes to a row, even when cells are
    // skipped. Row 25 therefore starts at byte 8, not at byte 4, and the skipped places keep their
    // 0xEE.
    UISave(24, 79, 27, 82, buffer.data()); // only the 2x2 on the screen is copied
    const std::vector<unsigned char> row24(buffer.begin(), buffer.begin() + 8);
    const std::vector<unsigned char> row25(buffer.begin() + 8, buffer.begin() + 16);
    EXPECT_EQ(row24, (std::vector<unsigned char>{'X', 1, 'X', 1, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(row25, (std::vector<unsigned char>{'A', 1, 'B', 1, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(buffer[16], 0xEE);

    UIFillOne(22, 75, 'M', 2);
    // The move shifts cells by three rows and three columns, so 'M' goes from (22, 75) to (25,
    // 78). Source rows from 23 and columns from 78 have no place to land.
    UIMove(20, 75, 25, 80, 23, 78); // cells that would land off the screen are dropped
    EXPECT_EQ(cell_char(25, 78), 'M');
}

// UIOutStr writes characters only. The two attributes painted beforehand must stay with their
// cells, also after the wrap from column 80.
TEST_F(Video, OutStrWrapsIntoTheNextRowAndKeepsAttributes) {
    UIFill(1, 79, 1, 80, '.', 0x1E);
    UIFill(2, 1, 2, 2, '.', 0xCF);
    UIOutStr(1, 79, "ABCD");
    EXPECT_EQ(screen_row(1).substr(78), "AB");
    EXPECT_EQ(screen_row(2).substr(0, 3), "CD ");
    EXPECT_EQ(cell_attr(1, 79), 0x1E);
    EXPECT_EQ(cell_attr(1, 80), 0x1E);
    EXPECT_EQ(cell_attr(2, 1), 0xCF);
    EXPECT_EQ(cell_attr(2, 2), 0xCF);
}

TEST_F(Video, SaveLaysCellsOutRowByRowAndRestorePutsThemBack) {
    paint_pattern();
    const Cells before = snapshot();
    // Two rows of three cells at two bytes each. In the expected bytes the attributes are 4 and 5
    // because the pattern uses the row number.
    std::vector<unsigned char> buffer(2 * 3 * 2);
    UISave(4, 10, 5, 12, buffer.data());
    const std::vector<unsigned char> expected = {
        before[at(4, 10)], 4, before[at(4, 11)], 4, before[at(4, 12)], 4,
        before[at(5, 10)], 5, before[at(5, 11)], 5, before[at(5, 12)], 5,
    };
    EXPECT_EQ(buffer, expected);

    UIFill(1, 1, 25, 80, '#', 0x70);
    UIFill(4, 1, 5, 80, ' ', 0x70);
    UIRestore(4, 10, 5, 12, buffer.data());
    // Columns 9 and 13 lie just outside the restored rectangle and catch a restore that is one
    // cell too wide.
    for (int column = 9; column <= 13; ++column) {
        const bool inside = column >= 10 && column <= 12;
        EXPECT_EQ(cell_char(4, column), inside ? before[at(4, column)] : ' ');
        EXPECT_EQ(cell_attr(5, column), inside ? 5 : 0x70);
    }

    // For the full screen the buffer has the same layout as video memory, 25 * 80 * 2 = 4000
    // bytes, so the two can be compared directly.
    std::vector<unsigned char> whole(4000);
    UISave(1, 1, 25, 80, whole.data());
    UIFill(1, 1, 25, 80, ' ', 7);
    UIRestore(1, 1, 25, 80, whole.data());
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), screen::video_memory().begin()));
}

// Overlapping moves must land as if the rectangle went through a separate buffer.
TEST_F(Video, MovesCopyOverlappingRectanglesWithoutDuplicating) {
    struct Case {
        const char* name;
        int top, left, bottom, right, to_row, to_column;
    };
    // The cases cover both directions on each axis, because the copy order matters. Moving columns
    // 1-20 to column 4 from left to right would overwrite column 4 before it was read and repeat
    // the first three cells.
    const Case cases[] = {
        {"scroll rows 2-23 up", 2, 1, 23, 80, 1, 1},
        {"one row down onto itself", 1, 1, 3, 80, 2, 1},
        {"right within a row", 5, 1, 5, 20, 5, 4},
        {"left within a row", 5, 4, 5, 20, 5, 1},
        {"down and left", 3, 10, 8, 30, 4, 8},
        {"up and right", 3, 10, 8, 30, 2, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paint_pattern();
        Cells expected = snapshot();
        const Cells before = expected;
        // The model reads from one snapshot and writes to the other, so overlap cannot affect it.
        // Cells outside the target keep their old values and are compared too.
        for (int r = 0; r <= c.bottom - c.top; ++r)
            for (int k = 0; k <= c.right - c.left; ++k)
                for (int byte = 0; byte < 2; ++byte)
                    expected[at(c.to_row + r, c.to_column + k) + byte] =
                        before[at(c.top + r, c.left + k) + byte];
        UIMove(c.top, c.left, c.bottom, c.right, c.to_row, c.to_column);
        EXPECT_EQ(snapshot(), expected);
    }
}

// The move must come before the clear; the other way round, row 22 would receive the blank row.
// Attributes travel with the characters, so row 1 ends as 'b' with attribute 2.
TEST_F(Video, ScrollThenClearLeavesRowsShiftedUpByOne) {
    for (int row = 1; row <= 23; ++row) UIFill(row, 1, row, 80, 'a' + row - 1, row);
    UIMove(2, 1, 23, 80, 1, 1);
    UIFill(23, 1, 23, 80, ' ', 7);
    for (int row = 1; row <= 22; ++row) {
        EXPECT_EQ(screen_row(row), std::string(80, static_cast<char>('a' + row)));
        EXPECT_EQ(cell_attr(row, 40), row + 1);
    }
    EXPECT_EQ(screen_row(23), std::string(80, ' '));
}

class Keys : public Video {
  protected:
    void SetUp() override {
        Video::SetUp();
        host::set_clock(&clock);
        host::set_console(&console);
    }
    // The fakes are members of the fixture and die with it, so the host must let go of their
    // addresses first.
    void TearDown() override {
        host::set_console(nullptr);
        host::set_clock(nullptr);
    }
    host::FakeClock clock;
    host::FakeConsole console;
};

// Looking twice must not use up a key. The codes above 255 must come back whole, not cut to a
// byte.
TEST_F(Keys, KeyPressedLeavesTheKeyAndGetKeyTakesThemInOrder) {
    console.keys = {13, 27, 315, 327};
    EXPECT_EQ(UIKeyPressed(), 1);
    EXPECT_EQ(UIKeyPressed(), 1);
    EXPECT_EQ(console.keys.size(), 4u);
    for (int key : {13, 27, 315, 327}) EXPECT_EQ(UIGetKey(), key);
    EXPECT_EQ(UIKeyPressed(), 0);
}

TEST_F(Keys, GetKeyShowsTheScreenAndCursorFirst) {
    console.keys = {'y'};
    UIOutStr(3, 5, "Hi");
    UICursorMove(3, 7);
    UICursorOff();
    EXPECT_EQ(UIGetKey(), 'y');
    // Showing the cursor again after the key proves that the console got the cursor as it was at
    // the time of the present, and that UICursorOn does not present by itself.
    UICursorOn();
    EXPECT_EQ(console.presents, 1);
    EXPECT_TRUE(std::equal(console.last_frame, console.last_frame + host::screen_bytes,
                           screen::video_memory().begin()));
    EXPECT_EQ(console.last_cursor.row, 3);
    EXPECT_EQ(console.last_cursor.column, 7);
    EXPECT_FALSE(console.last_cursor.visible);
}

// A look for a key never paints: a waiting key goes before the screen.
TEST_F(Keys, ShowSoonPresentsAtMostEvery40Milliseconds) {
    UIShow();
    EXPECT_EQ(console.presents, 1);
    // The 40 milliseconds count from the last present: at 39 nothing is shown, and at exactly 40 a
    // show is due. The next UIShowSoon without a clock step is held back again.
    clock.advance(host::Millis{39});
    UIShowSoon();
    EXPECT_EQ(console.presents, 1);
    clock.advance(host::Millis{1});
    UIKeyPressed();
    EXPECT_EQ(console.presents, 1);
    EXPECT_TRUE(screen::show_due());
    UIShowSoon();
    EXPECT_EQ(console.presents, 2);
    UIShowSoon();
    EXPECT_EQ(console.presents, 2);
    UIShow(); // an explicit show is never held back
    EXPECT_EQ(console.presents, 3);
    clock.advance(host::Millis{40});
    UIShowSoon();
    EXPECT_EQ(console.presents, 4);
}

} // namespace
