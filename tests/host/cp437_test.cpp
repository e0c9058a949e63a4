/*
 * Checks the code page 437 tables in both directions, and the text conversion, which treats
 * control bytes differently from the single-glyph lookup.
 */
#include "host/cp437.h"

#include <set>

#include <gtest/gtest.h>

namespace {

TEST(Cp437, LandmarkGlyphs) {
    struct Case {
        std::uint8_t byte;
        char32_t glyph;
    };
    const Case cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x0D, U'\u266A'}, {0x1B, U'\u2190'},
        {0x20, U' '},      {0x41, U'A'},      {0x7F, U'\u2302'}, {0x82, U'\u00E9'},
        {0xB0, U'\u2591'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'},
        {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::cp437_to_unicode(c.byte), c.glyph) << "byte " << int(c.byte);
}

// Only 0x00 and 0x20 share a glyph (both blank); every glyph maps back to its byte.
TEST(Cp437, GlyphsDistinctAndReversible) {
    std::set<char32_t> seen;
    // Byte 0 is left out because its blank glyph maps back to 0x20.
    for (int b = 1; b < 256; ++b) {
        char32_t glyph = host::cp437_to_unicode(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(seen.insert(glyph).second) << "duplicate glyph at " << b;
        EXPECT_EQ(host::unicode_to_cp437(glyph), b);
    }
}

// The reverse lookup accepts more than the glyphs: CR gives 13 although that byte's glyph is
// U+266A, and U+03B2 shares 0xE1 with U+00DF. Codes from U+0080 up are not passed through as
// bytes, so U+0080 itself gives -1.
TEST(Cp437, UnicodeToCp437) {
    struct Case {
        char32_t code;
        int byte;
    };
    const Case cases[] = {
        {U'\0', 0},        {U'\r', 13},         {U'~', 0x7E},      {U'\x7F', 0x7F},
        {U'\u00E9', 0x82}, {U'\u00C7', 0x80},   {U'\u00FF', 0x98}, {U'\u03B2', 0xE1},
        {U'\u03BC', 0xE6}, {U'\u00A0', 0xFF},   {U'\u20AC', -1},   {U'\u00C0', -1},
        {U'\u0080', -1},   {U'\U0001F600', -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::unicode_to_cp437(c.code), c.byte) << "U+" << std::hex << unsigned(c.code);
}

TEST(Cp437, TextToUtf8KeepsControls) {
    EXPECT_EQ(host::cp437_to_utf8("\xFE Bad\a\a\n"), "\u25A0 Bad\a\a\n");
    // In text, 0x01 and 0x7F stay as they are, where the glyph lookup would give U+263A and
    // U+2302.
    EXPECT_EQ(host::cp437_to_utf8("\xC9\xCD\xBB\x01\x7F"), "\u2554\u2550\u2557\x01\x7F");
    // The explicit length keeps the embedded null; a plain literal would end at it.
    EXPECT_EQ(host::cp437_to_utf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
}

} // namespace
