// Colour attributes and their ANSI SGR form, and two small string helpers.
#include "door/orb.h"

#include <array>
#include <cstring>

namespace {

// PC colour n and ANSI colour digit n are each other's n-th entry.
constexpr std::array<char, 8> ansi_digit = {'0', '4', '2', '6', '1', '5', '3', '7'};
constexpr std::array<int, 8> sgr_foreground = {0, 4, 2, 6, 1, 5, 3, 7};
// The same mapping already shifted into bits 4-6, so it can be ORed straight into an attribute.
constexpr std::array<int, 8> sgr_background = {0x00, 0x40, 0x20, 0x60, 0x10, 0x50, 0x30, 0x70};

char* append(char* at, const char* text) {
    while (*text) *at++ = *text++;
    return at;
}

char* append_colour(char* at, char kind, int colour) {
    *at++ = ';';
    *at++ = kind;
    *at++ = ansi_digit[static_cast<std::size_t>(colour & 7)];
    return at;
}

} // namespace

// The longest result, for 0xFF, is ESC[0;5;1;37;47m: 14 characters plus the terminator, so out
// must hold 15 bytes.
char* ibmtoansi(int attribute, char* out) {
    const int a = attribute & 0xFF;
    // The leading 0 resets first, since blink and bold are only ever switched on below.
    char* at = append(out, "\x1B[0");
    if (a & 0x80) at = append(at, ";5");
    if (a & 0x08) at = append(at, ";1");
    at = append_colour(at, '3', a);
    at = append_colour(at, '4', a >> 4);
    *at++ = 'm';
    *at = '\0';
    return out;
}

int SetTextAttribute(int attribute, int parameter) {
    const int a = attribute & 0xFF;
    if (parameter == 0) return 0x07;
    if (parameter == 1) return a | 0x08;
    if (parameter == 5) return a | 0x80;
    // The mask keeps blink, background and intensity: 0x1F with 31 gives 0x18 | 4 = 0x1C.
    if (parameter >= 30 && parameter <= 37)
        return (a & 0xF8) | sgr_foreground[static_cast<std::size_t>(parameter - 30)];
    if (parameter >= 40 && parameter <= 47)
        return (a & 0x8F) | sgr_background[static_cast<std::size_t>(parameter - 40)];
    return a;
}

int bindigit(int character) {
    // Only the low 16 bits count, so -1 becomes 65535 and is no digit.
    const auto c = static_cast<unsigned short>(character);
    return c >= '0' && c <= '9' ? 1 : 0;
}

// Appends in place: text must be terminated and have room for one more byte.
char* StrChar(char* text, int character) {
    const std::size_t end = std::strlen(text);
    text[end] = static_cast<char>(character & 0xFF);
    text[end + 1] = '\0';
    return text;
}
