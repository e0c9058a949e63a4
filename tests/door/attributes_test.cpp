/*
 * Checks the conversion between one-byte text attributes and ANSI colour sequences in both
 * directions, and two small character helpers. ibmtoansi writes a whole sequence into the caller's
 * buffer, while SetTextAttribute applies a single numeric parameter to an attribute and returns
 * the result. One test feeds the output of the first into the second, so the two must agree on all
 * 256 attributes.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "door/orb.h"

namespace {

struct AnsiCase {
    int attribute;
    const char* text;
};

// In 0x8C the top bit gives 5, bit 3 gives 1, colour 4 becomes 31 and background 0 becomes 40:
// ANSI numbers red 1 and blue 4, the attribute the other way round.
TEST(Ibmtoansi, BuildsTheSgrText) {
    const AnsiCase cases[] = {
        {0x07, "\x1B[0;37;40m"},     {0x0E, "\x1B[0;1;33;40m"},  {0x1F, "\x1B[0;1;37;44m"},
        {0x8C, "\x1B[0;5;1;31;40m"}, {0x70, "\x1B[0;30;47m"},    {0x36, "\x1B[0;33;46m"},
        {0xFF, "\x1B[0;5;1;37;47m"}, {0x10E, "\x1B[0;1;33;40m"}, // only the low byte counts
    };
    for (const AnsiCase& c : cases) {
        std::array<char, 32> out;
        // Filler other than zero, so that a missing terminator is not hidden.
        out.fill('#');
        EXPECT_EQ(ibmtoansi(c.attribute, out.data()), out.data());
        EXPECT_STREQ(out.data(), c.text) << std::hex << c.attribute;
    }
}

// Every attribute fits the 15-byte buffer, and its text read back through
// SetTextAttribute gives the attribute again, from whatever came before.
TEST(Ibmtoansi, RoundTripsEveryAttributeThroughSetTextAttribute) {
    for (int attribute = 0; attribute < 256; ++attribute) {
        std::array<char, 15> out{};
        ibmtoansi(attribute, out.data());
        ASSERT_LE(std::strlen(out.data()), 14u);
        // Begins with each bit inverted, so a bit the sequence fails to set stays wrong.
        int applied = 0xFF ^ attribute;
        for (const char* p = out.data() + 2; *p != 'm'; ++p) {
            int value = 0;
            while (*p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
            applied = SetTextAttribute(applied, value);
            // Without this the loop's ++p would step over the m and run past the end of the text.
            if (*p == 'm') break;
        }
        EXPECT_EQ(applied, attribute) << out.data() + 1;
    }
}

struct SgrCase {
    int attribute, parameter, expected;
};

// With 44, 0x07 becomes 0x17; with 41, 0x8F becomes 0xCF, keeping the blink bit 0x80.
TEST(SetTextAttribute, AppliesOneParameter) {
    const SgrCase cases[] = {
        {0x1E, 0, 0x07},  {0x07, 44, 0x17}, {0x17, 31, 0x14}, {0x14, 1, 0x1C},
        {0x1C, 4, 0x1C},  {0x07, 5, 0x87},  {0x8F, 30, 0x88}, {0x8F, 34, 0x89},
        {0x8F, 36, 0x8B}, {0x8F, 37, 0x8F}, {0x8F, 33, 0x8E}, {0xF7, 40, 0x87},
        {0x8F, 41, 0xCF}, {0x8F, 43, 0xEF}, {0x8F, 47, 0xFF}, {0x07, 46, 0x37},
    };
    for (const SgrCase& c : cases)
        EXPECT_EQ(SetTextAttribute(c.attribute, c.parameter), c.expected)
            << std::hex << c.attribute << " with " << std::dec << c.parameter;
}

TEST(SetTextAttribute, IgnoresUnknownParameters) {
    for (int p : {2, 3, 4, 6, 7, 8, 22, 29, 38, 39, 48, 49, 65535})
        EXPECT_EQ(SetTextAttribute(0x9E, p), 0x9E) << p;
}

// 0x10035 wraps to '5' and counts as a digit, but 0x135 does not, so cutting to 8 bits would fail.
TEST(Bindigit, TakesTheCharacterAsUnsigned16Bits) {
    const std::array<std::pair<int, int>, 8> cases = {{{'0', 1},
                                                       {'9', 1},
                                                       {'/', 0},
                                                       {':', 0},
                                                       {'5' + 0x10000, 1},
                                                       {'5' + 0x100, 0},
                                                       {-1, 0},
                                                       {0xB0, 0}}};
    for (const auto& [ch, expected] : cases) EXPECT_EQ(bindigit(ch), expected) << ch;
}

TEST(StrChar, AppendsTheLowByte) {
    // 0x141 is cut to 0x41, the letter A; appending 0 just ends the string.
    const std::array<std::pair<int, std::string>, 4> cases = {
        {{'c', "abc"}, {0, "ab"}, {0x141, "abA"}, {0xE9, "ab\xE9"}}};
    for (const auto& [ch, expected] : cases) {
        char text[8] = "ab";
        EXPECT_EQ(StrChar(text, ch), text);
        EXPECT_EQ(std::string(text), expected) << ch;
    }
}

} // namespace
