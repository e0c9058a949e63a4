// Long output at the bottom row through the block path, with the look for
// what scrolls off unseen made on either vector width: whatever ends the
// stretch and wherever it falls among the 64 bytes looked at together, the
// cells, cursor, colours and bells are those of LocalPutch one byte at a time.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "door/local_screen.h"
#include "door/output/emulator.h"
#include "door/output/vector_width.h"
#include "screen/teletype.h"
#include "support/case_name.h"

namespace {

using testing_support::PrintTo;

using Screen = output_test::ScreenState;

// Colour lines of lengths that drift, so their escapes fall at every offset.
std::string lines(int count, int first = 0) {
    std::string text;
    for (int i = first; i < first + count; ++i) {
        text += "\x1B[" + std::to_string(i % 2) + ";3" + std::to_string(i % 8) + "m";
        text += std::string(static_cast<std::size_t>(i * 7 % 83), static_cast<char>('a' + i % 26));
        text += "\n";
    }
    return text;
}

struct Ending {
    const char* name;
    std::string bytes; // what comes in the middle of the stretch
};

class WideScan : public output_test::LocalScreen<::testing::TestWithParam<Ending>> {
  protected:
    void TearDown() override { door::allow_wide_vectors(true); }
    void start() {
        reset_screen();
        UICursorMove(23, 1);
        console_.bells = 0;
    }
    Screen byte_by_byte(std::string_view text) {
        start();
        for (const char ch : text) LocalPutch(static_cast<unsigned char>(ch));
        return screen_state();
    }
    Screen in_blocks(std::string_view text, std::size_t block) {
        start();
        for (std::size_t at = 0; at < text.size(); at += block) {
            const std::string_view part = text.substr(at, block);
            door::local_write({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()});
        }
        return screen_state();
    }
};

TEST_P(WideScan, LeavesTheScreenOfOneByteAtATime) {
    for (std::size_t shift = 0; shift <= 64; ++shift) {
        const std::string text = std::string(shift, 'x') + lines(40) + GetParam().bytes +
                                 lines(30, 40) + GetParam().bytes + lines(5, 70);
        const Screen expected = byte_by_byte(text);
        for (const bool wide : {true, false}) {
            door::allow_wide_vectors(wide);
            for (const std::size_t block : {text.size(), std::size_t{1000}, std::size_t{77}})
                ASSERT_TRUE(in_blocks(text, block) == expected)
                    << (wide ? "256-bit" : "128-bit") << ", shifted by " << shift
                    << ", in blocks of " << block;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, WideScan,
    ::testing::Values(Ending{"NothingButColours", ""},
                      Ending{"ColourSequenceAcrossALineEnd", "ab\x1B[1;\n3mcd\n"},
                      Ending{"LineFeedAsAFinalByte", "ab\x1B[3\n1m\n"},
                      Ending{"ParametersLongerThanALook", "\x1B[" + std::string(70, '1') + "mx\n"},
                      Ending{"ParametersTooLongForTheBuffer",
                             "\x1B[" + std::string(260, '2') + "mx\n"},
                      Ending{"SemicolonFirst", "\x1B[;5mx\n"}, Ending{"NoParameters", "\x1B[mx\n"},
                      Ending{"EraseToTheLineEnd", "ab\x1B[K\n"}, Ending{"CursorUp", "ab\x1B[2Ax\n"},
                      Ending{"CursorPosition", "\x1B[12;5Hx\n"},
                      Ending{"EscapeNotABracket", "ab\x1Bxy\n"},
                      Ending{"EscapeThenEscape", "\x1B\x1B[1;31mx\n"}, Ending{"Bell", "ab\acd\n"},
                      Ending{"Backspace", "ab\bcd\n"}, Ending{"FormFeed", "ab\fcd\n"},
                      Ending{"Delete", "ab\x7F\x7F\n"}, Ending{"ReturnsAndTabs", "ab\rc\td\n"}),
    testing_support::CaseName());

} // namespace
