/*
 * Formats start-up text into one bounded buffer, writes it to standard output and hands the same
 * bytes back. A failure goes on to strip that text to its words, pass them to the session log and
 * exit with code 1. The log writes them only once log_startup_failures has armed it.
 */
#include "door/session/startup_message.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/session/session_log.h"
#include "host/cp437.h"

namespace {

// Code page 437 bytes as they are for a log or a pipe; a terminal gets the
// glyphs, while control bytes (bells, line feeds) stay what they are.
void write_cp437(std::string_view text) {
    std::string out;
    if (!::isatty(STDOUT_FILENO)) {
        out = text;
    } else {
        for (unsigned char c : text) {
            if (c < 0x80)
                out.push_back(static_cast<char>(c));
            else
                out += host::cp437_to_utf8(std::string_view(reinterpret_cast<const char*>(&c), 1));
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

std::string vmessage(const char* format, std::va_list arguments) {
    std::array<char, 1024> text{};
    int length = std::vsnprintf(text.data(), text.size(), format, arguments);
    if (length < 0) return {};
    // vsnprintf returns the length the full text would have had, so a 2000-byte message is clamped
    // to the 1023 bytes that fit before the NUL.
    const std::string said(text.data(), std::min<std::size_t>(length, text.size() - 1));
    write_cp437(said);
    return said;
}

} // namespace

namespace door {

void startup_message(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    vmessage(format, arguments);
    va_end(arguments);
}

void startup_failure(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const std::string said = vmessage(format, arguments);
    va_end(arguments);
    log_startup_failure(plain_startup_message(said));
    std::exit(1);
}

std::string plain_startup_message(std::string text) {
    for (std::string_view head : {"\xFE ", "ERROR: ", "ERROR "})
        if (text.starts_with(head)) text.erase(0, head.size());
    while (!text.empty() && (text.back() == '\a' || text.back() == '\n' || text.back() == '!'))
        text.pop_back();
    std::string clean;
    for (const char c : text)
        if (c != '\a' && c != '\n') clean.push_back(c);
    return clean;
}

} // namespace door
