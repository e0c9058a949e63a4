// Long output that scrolls at the bottom row: the block path leaves most of
// it undrawn, as it scrolls off unseen. Whatever the stream, the cells,
// cursor, colours and bells must be those of LocalPutch one byte at a time.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "door/local_screen.h"
#include "door/output/emulator.h"
#include "screen/teletype.h"
#include "support/case_name.h"

namespace {

using testing_support::PrintTo;

using Screen = output_test::ScreenState;

// Each line is the prefix, one digit from i % 8 and "m", so the prefix must stop just before the
// last colour digit: with the default and i = 9 a line opens with ESC[0;31m. The letters start one
// further along on each line and repeat only after 26, so no two of the 23 rows filled by one run
// look alike and a scroll wrong by one row shows.
std::string lines(int count, std::string_view prefix = "\x1B[0;3", int width = 70) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += std::string(prefix) + std::to_string(i % 8) + "m";
        for (int c = 0; c < width; ++c) text.push_back(static_cast<char>('A' + (i + c) % 26));
        text += "\n";
    }
    return text;
}

// One case of the parameterized test. Row 23 is the last row that start() fills and the one where
// a line feed scrolls, so most streams scroll from their first line.
struct Stream {
    const char* name;
    std::string text;
    int start_row = 23; // where the cursor is before the stream
};

const std::vector<Stream>& streams() {
    static const std::vector<Stream> all = {
        {"ColourLinesAtTheBottomRow", lines(200)},
        {"FromTheTopRow", lines(200), 1},
        {"LinesThatWrap", lines(100, "\x1B[1;4", 170)},
        {"ColoursThatNeverResetAddUp", lines(60, "\x1B[1;5;3") + lines(60, "\x1B[4")},
        {"ResetInAnEmptyOrWrappedParameter",
         lines(40, "\x1B[1;;3") + lines(40, "\x1B[65536;3") + lines(40, "\x1B[5;3")},
        {"TabsReturnsAndControlGlyphs",
         [] {
             // The return puts "over" on cells just written in the same row, and the colour
             // changes after it, running through 30 to 37, so the order of writes within a row
             // matters as well as the final text.
             std::string text;
             for (int i = 0; i < 150; ++i)
                 text += "\ta\x01\x02\x1F" + std::to_string(i) + "\rover\x1B[" +
                         std::to_string(30 + i % 8) + "m\t\t\t\t\t\t\t\t\t\txyz\n";
             return text;
         }()},
        {"BellInTheMiddleRings", lines(80) + "\a" + lines(80)},
        {"BackspaceInColumn1ClimbsARow", lines(80) + "\b\bup" + lines(30)},
        {"DeleteMovesLeftAsBackspaceDoes", lines(80) + "ab\x7F\x7F\x7Fup" + lines(30)},
        {"CursorMovesBackIntoOldRows",
         lines(80) + "\x1B[10;5Hmid\x1B[3Ax\x1B[H\x1B[2Brow" + lines(10)},
        {"ClearInTheMiddle", lines(60) + "\x1B[2J" + lines(60) + "\f" + lines(30)},
        {"SequencesOtherThanColours", lines(60) + "\x1B[K\x1B[s" + lines(30) + "\x1B[u\x1B[6n" +
                                          "\x1B[m\x1B[;5H\x1Bx" + lines(40)},
        {"ColourSequenceTooLongForTheBuffer",
         lines(40) + "\x1B[" + std::string(260, '1') + "m" + lines(40)},
        {"LineFeedInsideASequence", lines(40) + "\x1B[3\n1m" + lines(40)},
        {"CursorLeftOnTheStatusLine", lines(40) + "\x1B[24;1H" + lines(40), 24},
    };
    return all;
}

class ScrollingOutput : public output_test::LocalScreen<::testing::TestWithParam<Stream>> {
  protected:
    // Every run begins here, so that two runs can be compared. Rows get different letters, 'b' in
    // row 1 to 'x' in row 23, so a row left undrawn or moved wrongly can be told from its
    // neighbours. The bell count goes back to zero to count the stream's own bells alone.
    void start(int row) {
        reset_screen();
        for (int r = 1; r <= 23; ++r) UIFill(r, 1, r, 80, 'a' + r, 0x1E); // stale rows show
        UICursorMove(row, 1);
        console_.bells = 0;
    }
    // The reference result: no block path is involved, and in_blocks() must end in an equal state
    // from the same start.
    Screen byte_by_byte(const Stream& s) {
        start(s.start_row);
        for (const char ch : s.text) LocalPutch(static_cast<unsigned char>(ch));
        return screen_state();
    }
    // The stream through the block path in blocks of the given sizes (the
    // last one takes the rest).
    Screen in_blocks(const Stream& s, const std::vector<std::size_t>& sizes) {
        start(s.start_row);
        std::string_view rest = s.text;
        for (std::size_t i = 0; !rest.empty(); ++i) {
            // With sizes {5} the first call takes 5 bytes and the second all the rest; with no
            // sizes the whole stream goes in one call. The min() keeps a size larger than what is
            // left from reading past the end.
            const std::size_t n = i < sizes.size() ? std::min(sizes[i], rest.size()) : rest.size();
            door::local_write({reinterpret_cast<const std::uint8_t*>(rest.data()), n});
            rest.remove_prefix(n);
        }
        return screen_state();
    }
};

// The default lines are 78 bytes long, so the splits at 1, 78 and 162 fall after an ESC, between
// two lines and just before the "m" of the third line.
TEST_P(ScrollingOutput, LeavesTheScreenOfOneByteAtATime) {
    const Stream& s = GetParam();
    const Screen expected = byte_by_byte(s);
    EXPECT_TRUE(in_blocks(s, {}) == expected) << "whole";
    // Split everywhere a block boundary could fall inside a line or sequence.
    for (std::size_t at = 1; at < 200 && at < s.text.size(); at += 7)
        EXPECT_TRUE(in_blocks(s, {at}) == expected) << "split at " << at;
    // A fixed seed, so a failure comes back with the same block sizes on the next run.
    std::mt19937 random(7);
    std::vector<std::size_t> sizes;
    // The step adds the size just pushed, so the loop stops once the sizes cover the stream. Their
    // sum may go past the end, which in_blocks() trims.
    for (std::size_t total = 0; total < s.text.size(); total += sizes.back())
        sizes.push_back(std::uniform_int_distribution<std::size_t>(1, 4000)(random));
    EXPECT_TRUE(in_blocks(s, sizes) == expected) << "random blocks";
}

INSTANTIATE_TEST_SUITE_P(Streams, ScrollingOutput, ::testing::ValuesIn(streams()),
                         testing_support::CaseName());

} // namespace
