// A screen file's block made into the local screen's copy and the caller's
// in one pass: whatever the bytes and wherever they fall in the block, the
// copies are those of dropping each carriage return, then sending each line
// feed with a carriage return behind it, up to the first Ctrl-Z.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "door/output/output.h"
#include "support/case_name.h"

namespace {

using testing_support::PrintTo;

struct Copies {
    std::string local, caller;
    bool ended = false;
    bool operator==(const Copies&) const = default;
};

// The rule, one byte at a time.
Copies expected(std::string_view raw) {
    Copies c;
    for (const char ch : raw) {
        if (ch == '\x1A') {
            c.ended = true;
            break;
        }
        if (ch == '\r') continue;
        c.local.push_back(ch);
        c.caller.push_back(ch);
        if (ch == '\n') c.caller.push_back('\r');
    }
    return c;
}

Copies made(std::string_view raw) {
    const door::FileBlock block =
        door::prepare_file_block({reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()});
    auto text = [](std::span<const std::uint8_t> bytes) {
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    return {text(block.local), text(block.caller), block.ended};
}

struct Block {
    const char* name;
    std::string raw;
};

class FileBlock : public ::testing::TestWithParam<Block> {};

TEST_P(FileBlock, CopiesAsTheRuleSaysWhereverTheBytesFall) {
    const std::string& raw = GetParam().raw;
    EXPECT_EQ(made(raw), expected(raw)) << "whole";
    // Every offset from a 16-byte boundary, and the block cut short anywhere.
    for (std::size_t shift = 1; shift <= 17; ++shift) {
        const std::string moved = std::string(shift, 'p') + raw;
        EXPECT_EQ(made(moved), expected(moved)) << "shifted by " << shift;
    }
    for (std::size_t n = 0; n <= raw.size() && n < 80; ++n) {
        const std::string_view front = std::string_view(raw).substr(0, n);
        EXPECT_EQ(made(front), expected(front)) << "first " << n << " bytes";
    }
}

std::string random_block(unsigned seed) {
    std::mt19937 random(seed);
    const std::string_view alphabet = "\r\n\x1A\x1B[0;1mab\xB0 ";
    std::string raw(5000, 'x');
    for (char& ch : raw)
        if (random() % 4 == 0) ch = alphabet[random() % (alphabet.size() - 1)];
    return raw;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, FileBlock,
    ::testing::Values(Block{"Empty", ""},
                      Block{"CarriageReturnLineFeedLines", "\x1B[1;31mline one\r\nline two\r\n"},
                      Block{"LineFeedsAlone", "unix\nlines\n\n\n"},
                      Block{"ReturnsAlone", "over\rprint\r\r"},
                      Block{"ReturnLineFeedAcrossSixteenBytes",
                            std::string(15, 'a') + "\r\n" + std::string(14, 'b') + "\r\n"},
                      Block{"ReturnLastLineFeedFirst", "\nstarts\r\nends with a return\r"},
                      Block{"ReturnsBeforeTheLineFeed", "a\r\r\r\nb\n\r\nc"},
                      Block{"DenseLineEnds", "\r\n\n\r\r\n\n\n\r\r\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},
                      Block{"CtrlZEndsTheFile", "shown\r\n\x1A not shown\r\n"},
                      Block{"CtrlZAfterAReturn", std::string(31, 'a') + "\r\x1A\n"},
                      Block{"CtrlZFirst", "\x1Arest"},
                      Block{"EveryByte",
                            [] {
                                std::string all;
                                for (int i = 0; i < 256; ++i)
                                    if (i != 0x1A) all.push_back(static_cast<char>(i));
                                return all + all;
                            }()},
                      Block{"RandomMix", random_block(1)},
                      Block{"AnotherRandomMix", random_block(2)}),
    testing_support::CaseName());

} // namespace
