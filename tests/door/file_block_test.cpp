// A screen file's block made into the caller's copy, in place where the
// length allows: whatever the bytes and wherever they fall in the block,
// the copy is that of dropping each carriage return, then sending each line
// feed with a carriage return behind it, up to the first Ctrl-Z. The local
// screen draws that copy without its returns, as it would the file's text
// with its returns dropped.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "door/local_screen.h"
#include "door/output/emulator.h"
#include "door/output/file_block.h"
#include "door/output/vector_width.h"
#include "screen/teletype.h"
#include "support/case_name.h"

namespace {

using testing_support::PrintTo;

struct Copy {
    std::string caller;
    bool ended = false;
    bool operator==(const Copy&) const = default;
};

// The file's text as the local screen takes it: returns dropped, up to the first Ctrl-Z.
std::string local_rule(std::string_view raw) {
    std::string local;
    for (const char ch : raw.substr(0, raw.find('\x1A')))
        if (ch != '\r') local.push_back(ch);
    return local;
}

Copy expected(std::string_view raw) {
    Copy c;
    for (const char ch : local_rule(raw)) {
        c.caller.push_back(ch);
        if (ch == '\n') c.caller.push_back('\r');
    }
    c.ended = raw.find('\x1A') != std::string_view::npos;
    return c;
}

std::span<std::uint8_t> bytes_of(std::string& text) {
    return {reinterpret_cast<std::uint8_t*>(text.data()), text.size()};
}

// The 256-bit passes where the processor has them, else (and then too) the 128-bit ones.
const std::vector<bool>& widths() {
    static const std::vector<bool> both = {true, false};
    return both;
}

struct VectorWidth {
    explicit VectorWidth(bool wide) { door::allow_wide_vectors(wide); }
    ~VectorWidth() { door::allow_wide_vectors(true); }
    VectorWidth(const VectorWidth&) = delete;
    VectorWidth& operator=(const VectorWidth&) = delete;
};

Copy made(std::string raw) {
    const door::FileBlock block = door::prepare_file_block(bytes_of(raw));
    return {std::string(reinterpret_cast<const char*>(block.caller.data()), block.caller.size()),
            block.ended};
}

// The file read in blocks cut at `cuts`, the copies one after the other.
Copy made_in_blocks(std::string_view raw, const std::vector<std::size_t>& cuts) {
    Copy all;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= cuts.size() && !all.ended; ++i) {
        const std::size_t to = i < cuts.size() ? cuts[i] : raw.size();
        const Copy part = made(std::string(raw.substr(from, to - from)));
        all.caller += part.caller;
        all.ended = part.ended;
        from = to;
    }
    return all;
}

struct Block {
    const char* name;
    std::string raw;
};

class FileBlock : public ::testing::TestWithParam<Block> {};

void copies_as_the_rule_says(const std::string& raw);

TEST_P(FileBlock, CopiesAsTheRuleSaysWhereverTheBytesFall) {
    const std::string& raw = GetParam().raw;
    for (const bool wide : widths()) {
        SCOPED_TRACE(wide ? "256-bit" : "128-bit");
        const VectorWidth width(wide);
        copies_as_the_rule_says(raw);
    }
}

void copies_as_the_rule_says(const std::string& raw) {
    EXPECT_EQ(made(raw), expected(raw)) << "whole";
    // Every offset from a 16-byte boundary, with the length kept or not (a
    // lone line feed first), and the block cut short anywhere.
    for (std::size_t shift = 1; shift <= 17; ++shift) {
        for (const char* first : {"", "\n"}) {
            const std::string moved = first + std::string(shift, 'p') + raw;
            EXPECT_EQ(made(moved), expected(moved)) << "shifted by " << shift << " after " << first;
        }
    }
    for (std::size_t n = 0; n <= raw.size() && n < 80; ++n) {
        const std::string_view front = std::string_view(raw).substr(0, n);
        EXPECT_EQ(made(std::string(front)), expected(front)) << "first " << n << " bytes";
    }
    // A file read in blocks gives the same copy wherever a block ends,
    // between the two bytes of a CR LF too.
    for (std::size_t cut = 0; cut <= raw.size() && cut < 80; ++cut)
        EXPECT_EQ(made_in_blocks(raw, {cut}), expected(raw)) << "cut at " << cut;
}

std::string random_block(unsigned seed) {
    std::mt19937 random(seed);
    const std::string_view alphabet = "\r\n\x1A\x1B[0;1mab\xB0 ";
    std::string raw(5000, 'x');
    for (char& ch : raw)
        if (random() % 4 == 0) ch = alphabet[random() % (alphabet.size() - 1)];
    return raw;
}

// CR LF lines with one odd line end among them.
std::string lines_around(std::string_view odd) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += "\x1B[1;3" + std::to_string(i % 8) + "mline\r\n";
    text += odd;
    for (int i = 0; i < 12; ++i) text += std::string(static_cast<std::size_t>(i), 'q') + "\r\n";
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, FileBlock,
    ::testing::Values(
        Block{"Empty", ""},
        Block{"CarriageReturnLineFeedLines", "\x1B[1;31mline one\r\nline two\r\n"},
        Block{"LineFeedsAlone", "unix\nlines\n\n\n"}, Block{"ReturnsAlone", "over\rprint\r\r"},
        Block{"ReturnLineFeedAcrossSixteenBytes",
              std::string(15, 'a') + "\r\n" + std::string(14, 'b') + "\r\n"},
        Block{"ReturnLastLineFeedFirst", "\nstarts\r\nends with a return\r"},
        Block{"ReturnsBeforeTheLineFeed", "a\r\r\r\nb\n\r\nc"},
        Block{"DenseLineEnds", "\r\n\n\r\r\n\n\n\r\r\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},
        Block{"ReturnLineFeedsBackToBack",
              std::string(40, '\r') + "\n\r\n\r\n\r\n" + "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},
        Block{"LoneLineFeedAmongReturnLineFeeds", lines_around("odd\n")},
        Block{"LoneReturnAmongReturnLineFeeds", lines_around("odd\rover")},
        Block{"ReturnLineFeedReturnAmongReturnLineFeeds", lines_around("\r\n\r")},
        Block{"CtrlZEndsTheFile", "shown\r\n\x1A not shown\r\n"},
        Block{"CtrlZAfterAReturn", std::string(31, 'a') + "\r\x1A\n"},
        Block{"CtrlZAmongReturnLineFeeds", lines_around("\x1A")}, Block{"CtrlZFirst", "\x1Arest"},
        Block{"EveryByte",
              [] {
                  std::string all;
                  for (int i = 0; i < 256; ++i)
                      if (i != 0x1A) all.push_back(static_cast<char>(i));
                  return all + all;
              }()},
        Block{"RandomMix", random_block(1)}, Block{"AnotherRandomMix", random_block(2)}),
    testing_support::CaseName());

// One line end at every place in a block of every length up to four
// groups and a bit, and one odd byte at every place among CR LF lines long
// enough for whole groups of either width: wherever it falls, in place or
// copied.
TEST(FileBlockLineEnd, CopiesEveryPlaceInEveryLength) {
    for (const bool wide : widths()) {
        const VectorWidth width(wide);
        for (const std::string_view end : {"\r\n", "\n", "\r", "\x1A"}) {
            for (std::size_t length = end.size(); length <= 70; ++length) {
                for (std::size_t at = 0; at + end.size() <= length; ++at) {
                    std::string raw(length, 'a');
                    raw.replace(at, end.size(), end);
                    for (const std::string& block : {raw, "\r\n" + raw, raw + "\r\n"})
                        ASSERT_EQ(made(block), expected(block))
                            << (wide ? "256-bit, " : "128-bit, ") << "length " << length << " at "
                            << at << " of " << block.size();
                }
            }
        }
        std::string lines;
        for (std::size_t i = 0; lines.size() < 300; ++i) lines += std::string(i % 9, 'b') + "\r\n";
        for (const std::string_view odd : {"\n", "\r", "\x1A", "\r\r\n"}) {
            for (std::size_t at = 0; at <= lines.size(); ++at) {
                const std::string raw = lines.substr(0, at) + std::string(odd) + lines.substr(at);
                ASSERT_EQ(made(raw), expected(raw))
                    << (wide ? "256-bit, " : "128-bit, ") << "odd line end at " << at;
                ASSERT_EQ(made(raw.substr(0, at + 1)), expected(raw.substr(0, at + 1)))
                    << (wide ? "256-bit, " : "128-bit, ") << "block ending at " << at + 1;
            }
        }
    }
}

// ---- The local screen's view of the copy ------------------------------

struct Screen {
    std::vector<std::uint8_t> cells;
    int row, column, fore, back;
    bool operator==(const Screen&) const = default;
};

class FileOnTheLocalScreen : public output_test::LocalScreen<::testing::TestWithParam<Block>> {
  protected:
    Screen screen() {
        auto memory = screen::video_memory();
        return {{memory.begin(), memory.end()}, UICursorRow(), UICursorColumn(), UIFore, UIBack};
    }
    Screen byte_by_byte(std::string_view raw, int start_row) {
        reset_screen();
        UICursorMove(start_row, 1);
        for (const char ch : local_rule(raw)) LocalPutch(static_cast<unsigned char>(ch));
        return screen();
    }
    // Blocks cut every `block` bytes, each drawn in pieces of at most
    // `piece` bytes that keep a line feed with its return.
    Screen through_copies(std::string_view raw, int start_row, std::size_t block,
                          std::size_t piece) {
        reset_screen();
        UICursorMove(start_row, 1);
        for (std::size_t from = 0; from < raw.size(); from += block) {
            std::string part(raw.substr(from, block));
            const door::FileBlock copy = door::prepare_file_block(bytes_of(part));
            for (std::span<const std::uint8_t> rest = copy.caller; !rest.empty();) {
                std::size_t n = std::min(piece, rest.size());
                if (n < rest.size() && rest[n - 1] == '\n') ++n;
                door::local_write_file(rest.first(n));
                rest = rest.subspan(n);
            }
            if (copy.ended) break;
        }
        return screen();
    }
};

TEST_P(FileOnTheLocalScreen, DrawsTheFileAsItsTextWithoutReturns) {
    const std::string& raw = GetParam().raw;
    for (const int row : {1, 23}) {
        const Screen expected = byte_by_byte(raw, row);
        for (const bool wide : widths()) {
            const VectorWidth width(wide);
            const char* name = wide ? "256-bit" : "128-bit";
            EXPECT_TRUE(through_copies(raw, row, raw.size() + 1, raw.size() + 1) == expected)
                << name << ", whole, from row " << row;
            for (const std::size_t block : {1, 2, 7, 100, 1000})
                for (const std::size_t piece : {1, 3, 64, 100'000})
                    EXPECT_TRUE(through_copies(raw, row, block, piece) == expected)
                        << name << ", blocks of " << block << ", pieces of " << piece
                        << ", from row " << row;
        }
    }
}

std::string colour_lines(int count, std::string_view line_end) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "\x1B[" + std::to_string(i % 2) + ";3" + std::to_string(i % 8) + "mline " +
                std::to_string(i) + std::string(line_end);
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileOnTheLocalScreen,
    ::testing::Values(
        Block{"ColourLinesEndingInReturnLineFeed", colour_lines(120, "\r\n")},
        Block{"ColourLinesEndingInLineFeed", colour_lines(120, "\n")},
        Block{"EscapeThenLineFeedKeepsTheColumn",
              colour_lines(40, "\r\n") + "mid\x1B\r\nx\x1B\nnext" + colour_lines(3, "\r\n")},
        Block{"SequenceCutByALineEnd", colour_lines(40, "\r\n") + "ab\x1B[1;\r\n3m" +
                                           "cd\x1B[\r\nef\x1B[5\nm" + colour_lines(3, "\r\n")},
        Block{"LoneReturnsOverprint",
              colour_lines(30, "\r\n") + "over\rOV\r\n" + colour_lines(3, "\r\r\n")},
        Block{"CtrlZEndsIt", colour_lines(50, "\r\n") + "\x1A" + colour_lines(10, "\r\n")},
        Block{"RandomMix", random_block(3)}),
    testing_support::CaseName());

} // namespace
