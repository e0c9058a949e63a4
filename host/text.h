#pragma once
// Small text helpers shared by the layers: byte classes, ASCII case,
// fixed-size fields, and opening a file as a stream.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "host/fd.h"

namespace host {

// Byte classes of ASCII text, C's in its "C" locale; a byte above 127
// (a CP437 letter) is in none of them.
constexpr bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}
// What separates words on a line: a space or a tab.
constexpr bool is_blank(unsigned char c) {
    return c == ' ' || c == '\t';
}
// Any white space: the blanks, line feed, carriage return, VT and FF.
constexpr bool is_space(unsigned char c) {
    return is_blank(c) || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
// The C0 codes and DEL.
constexpr bool is_control(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// text without its leading and trailing blanks.
constexpr std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Only a-z change: CP437 letters above 127 and key codes above 255 stay.
constexpr int ascii_upper(int c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

std::string ascii_upper(std::string_view text);

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// Cuts to the field's size rather than overrunning it.
template <std::size_t N> void copy_field(char (&field)[N], std::string_view text) {
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// fopen, except that a directory, which opens as a stream on Linux but
// cannot be read as one, gives no stream.
FilePtr open_stream(const char* path, const char* mode);

} // namespace host
