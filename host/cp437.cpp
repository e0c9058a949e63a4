#include "host/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "host/text.h"

namespace host {
namespace {

// The glyphs of the IBM PC's character ROM; 0x00 shows as a blank.
constexpr std::array<char32_t, 256> glyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ',      U'!',      U'"',      U'#',      U'$',      U'%',      U'&',      U'\'',
    U'(',      U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',
    U'0',      U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',
    U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',
    U'@',      U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',
    U'P',      U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',
    U'X',      U'Y',      U'Z',      U'[',      U'\\',     U']',      U'^',      U'_',
    U'`',      U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',
    U'x',      U'y',      U'z',      U'{',      U'|',      U'}',      U'~',      U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

using Pair = std::pair<char32_t, std::uint8_t>;

// Characters that look like a code page 437 glyph but have a code of their own.
constexpr std::array<Pair, 3> look_alikes = {{
    {U'\u03B2', 0xE1}, // beta, drawn as sharp s
    {U'\u03BC', 0xE6}, // Greek mu, drawn as micro sign
    {U'\u2126', 0xEA}, // ohm sign, drawn as omega
}};

// Glyphs 0x01-0x1F and 0x7F, the accented letters and the graphics; ASCII
// (controls included) maps to itself and needs no entry.
constexpr auto reverse_table = [] {
    std::array<Pair, 128 + 32 + look_alikes.size()> table{};
    std::size_t n = 0;
    for (int b = 1; b < 0x20; ++b) table[n++] = {glyphs[b], static_cast<std::uint8_t>(b)};
    table[n++] = {glyphs[0x7F], 0x7F};
    for (int b = 0x80; b < 0x100; ++b) table[n++] = {glyphs[b], static_cast<std::uint8_t>(b)};
    for (const Pair& p : look_alikes) table[n++] = p;
    std::sort(table.begin(), table.end());
    return table;
}();

// The glyphs of 0x80-0x9F in ASCII:
// Ç ü é â ä à å ç ê ë è ï î ì Ä Å É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ.
// clang-format off
constexpr std::string_view c1_ascii[32] = {
    "C", "u",  "e",  "a", "a", "a", "a", "c", "e", "e", "e", "i", "i", "i", "A",  "A",
    "E", "ae", "AE", "o", "o", "o", "u", "u", "y", "O", "U", "c", "L", "Y", "Pt", "f"};
// clang-format on

} // namespace

char32_t cp437_to_unicode(std::uint8_t byte) {
    return glyphs[byte];
}

// One letter each, so that text keeps its columns.
char cp437_ascii_letter(std::uint8_t byte) {
    if (byte < 0x80 || byte >= 0xA0) return static_cast<char>(byte);
    return c1_ascii[byte - 0x80].front();
}

void append_utf8(std::string& out, char32_t code) {
    auto put = [&out](unsigned value) { out.push_back(static_cast<char>(value)); };
    if (code < 0x80) {
        put(code);
    } else if (code < 0x800) {
        put(0xC0 | (code >> 6));
        put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        put(0xE0 | (code >> 12));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    } else {
        put(0xF0 | (code >> 18));
        put(0x80 | ((code >> 12) & 0x3F));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    }
}

std::string cp437_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<std::uint8_t>(c);
        // Text for a terminal keeps its control characters: a line feed ends a line.
        if (is_control(byte))
            out.push_back(c);
        else
            append_utf8(out, glyphs[byte]);
    }
    return out;
}

std::string cp437_without_c1(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte >= 0x80 && byte < 0xA0)
            out += c1_ascii[byte - 0x80];
        else
            out.push_back(c);
    }
    return out;
}

int unicode_to_cp437(char32_t code) {
    if (code < 0x80) return static_cast<int>(code);
    auto it = std::lower_bound(reverse_table.begin(), reverse_table.end(), Pair{code, 0});
    if (it == reverse_table.end() || it->first != code) return -1;
    return it->second;
}

} // namespace host
