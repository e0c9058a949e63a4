#pragma once
// Code page 437, the character set of the cell screen, and its Unicode glyphs.
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// The glyph shown for a screen byte; 0x00 shows as a space.
char32_t cp437_to_unicode(std::uint8_t byte);

// Code page 437 text as UTF-8 for a terminal: the control bytes 0x00-0x1F
// and 0x7F pass through as controls, every other byte becomes its glyph.
std::string cp437_to_utf8(std::string_view text);

// Code page 437 text for a terminal that is not UTF-8: the letters at
// 0x80-0x9F are C1 control codes there (0x9B starts a sequence, as
// Escape [ does), so each becomes its nearest ASCII ("\x82" "e", "\x9B"
// "c"); every other byte stays.
std::string cp437_without_c1(std::string_view text);

// The byte whose glyph is code, or -1 when code page 437 has none; ASCII,
// controls included, maps to itself.
int unicode_to_cp437(char32_t code);

// The nearest ASCII letter of a glyph at 0x80-0x9F, where terminals that
// are not code page 437 read C1 control codes; any other byte as it is.
char cp437_ascii_letter(std::uint8_t byte);

// Appends code as UTF-8.
void append_utf8(std::string& out, char32_t code);

} // namespace host
