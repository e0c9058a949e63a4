#pragma once
// Small text helpers shared by the layers: ASCII case, fixed-size fields,
// and opening a file as a stream.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "host/fd.h"

namespace host {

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
