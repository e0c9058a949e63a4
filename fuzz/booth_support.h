#pragma once
// The booth targets' working directory and the line rule of the booth files
// as a model: lines end at LF, one CR before it is dropped, and a line is
// cut to 256 bytes; an unterminated last line counts, an empty one does not.
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/booths/records.h"
#include "fuzz_support.h"

namespace fuzz {

// The booth files live in the working directory: a scratch one.
inline const ScratchDirectory& booth_directory() {
    static const ScratchDirectory directory;
    static const bool entered = ::chdir(directory.path().c_str()) == 0;
    FUZZ_CHECK(entered);
    return directory;
}

inline std::vector<std::string_view> model_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t line_feed = text.find('\n');
        std::string_view line = text.substr(0, line_feed);
        text.remove_prefix(line_feed == std::string_view::npos ? text.size() : line_feed + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line.substr(0, booths::io::LineReader::line_cap));
    }
    return lines;
}

using testing_support::read_file;

inline bool has_control(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) return true;
    }
    return false;
}

} // namespace fuzz
