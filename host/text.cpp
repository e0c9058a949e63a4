/*
 * Compares and folds text byte by byte for ASCII letters, and opens files as streams while turning
 * directories away.
 */
#include "host/text.h"

#include <sys/stat.h>

namespace host {

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(ascii_upper(static_cast<unsigned char>(c)));
    return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Giving both ends makes texts of different length unequal instead of reading past the shorter
    // one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return ascii_upper(static_cast<unsigned char>(x)) ==
               ascii_upper(static_cast<unsigned char>(y));
    });
}

FilePtr open_stream(const char* path, const char* mode) {
    FilePtr file(std::fopen(path, mode));
    struct stat status {};
    if (file && ::fstat(::fileno(file.get()), &status) == 0 && S_ISDIR(status.st_mode))
        file.reset();
    return file;
}

} // namespace host
