// A block of the door's output in UTF-8 is the bytes' forms one after
// another, wherever its runs of ASCII and glyphs start and end.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "door/comm/charset.h"

namespace {

std::vector<std::uint8_t> byte_by_byte(const std::vector<std::uint8_t>& cp437) {
    std::vector<std::uint8_t> out;
    for (const std::uint8_t byte : cp437) door::append_as_utf8(std::span(&byte, 1), out);
    return out;
}

TEST(Utf8Blocks, ABlockIsItsBytesFormsInOrder) {
    std::mt19937 random(437);
    for (const int high_percent : {0, 3, 30, 100}) {
        for (std::size_t length : {0, 1, 15, 16, 17, 31, 33, 1000}) {
            std::vector<std::uint8_t> cp437(length);
            for (std::uint8_t& byte : cp437) {
                const bool high = std::uniform_int_distribution<int>(0, 99)(random) < high_percent;
                byte = static_cast<std::uint8_t>(
                    std::uniform_int_distribution<int>(0, 127)(random) + (high ? 128 : 0));
            }
            std::vector<std::uint8_t> whole = {'>'}; // appended behind what is there
            door::append_as_utf8(cp437, whole);
            std::vector<std::uint8_t> expected = byte_by_byte(cp437);
            expected.insert(expected.begin(), '>');
            EXPECT_EQ(whole, expected) << length << " bytes, " << high_percent << "% glyphs";
        }
    }
}

} // namespace
