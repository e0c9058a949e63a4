// The door's text-file line reader and number rule, against models: DOS
// text mode drops every CR and ends the file at Ctrl-Z; a line longer than
// the buffer is cut and its excess dropped; a number reads like strtol while it fits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "door/session/line_reader.h"
#include "fuzz_support.h"

namespace {

std::string text_mode(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        if (c == '\x1a') break;
        if (c != '\r') out.push_back(c);
    }
    return out;
}

// The lines ReadLine hands out with a buffer of size bytes: each cut to
// size - 1, its excess dropped.
std::vector<std::string> model_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t line_feed = text.find('\n', at);
        const std::size_t line_end = line_feed == std::string::npos ? text.size() : line_feed;
        lines.push_back(text.substr(at, line_end - at));
        at = line_end + 1;
    }
    return lines;
}

std::string up_to_nul(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

void check_lines(std::string_view bytes, std::size_t size) {
    std::FILE* stream = ::fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
    FUZZ_CHECK(stream != nullptr);
    FilePtr file(stream);
    std::vector<char> buffer(size + 1, '#');
    const int capacity = static_cast<int>(size);
    for (const std::string& whole : model_lines(text_mode(bytes))) {
        const char* line = ReadLine(file.get(), buffer.data(), capacity);
        FUZZ_CHECK(line == buffer.data());
        FUZZ_CHECK(line == up_to_nul(whole.substr(0, size - 1)));
        FUZZ_CHECK(buffer[size] == '#');
        const door::LineFacts& facts = door::last_line_facts();
        FUZZ_CHECK(facts.length == whole.size());
        FUZZ_CHECK(facts.cut == (whole.size() > size - 1));
        FUZZ_CHECK(facts.nul == (whole.find('\0') != std::string::npos));
    }
    FUZZ_CHECK(ReadLine(file.get(), buffer.data(), capacity) == nullptr);
    FUZZ_CHECK(ReadLine(file.get(), buffer.data(), capacity) == nullptr);
}

void check_number(std::string_view bytes) {
    const std::string text = up_to_nul(bytes);
    const std::int32_t value = door_number(text.c_str());
    const char* p = text.c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    if (*p == '+' || *p == '-') ++p;
    std::size_t digits = 0;
    while (p[digits] >= '0' && p[digits] <= '9') ++digits;
    if (digits <= 9) FUZZ_CHECK(value == std::strtol(text.c_str(), nullptr, 10));
}

} // namespace

// Byte 0 is the buffer size (0-255, as 1 + byte); the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view bytes = fuzz::as_text({data + 1, size - 1});
    check_lines(bytes, std::size_t{data[0]} + 1);
    check_number(bytes);
    return 0;
}
