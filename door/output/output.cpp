// The door's console output: every character is drawn on the local screen
// first and then, in a remote session with carrier, sent to the caller.
#include "door/output/output.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "door/comm/comm.h"
#include "door/orb.h"
#include "door/output/emulator.h"
#include "door/output/status_line.h"
#include "screen/sysop_console.h"
#include "screen/teletype.h"

namespace {

constexpr std::size_t printf_buffer_size = 1024;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

constexpr std::uint8_t line_feed = '\n';
constexpr std::uint8_t carriage_return = '\r';
// Room past the end of the copy: whole 16-byte stores may run over it.
constexpr std::size_t slack = 16;

// The caller's copy of text: sixteen bytes at a time are stored as they
// are, then the first line feed among them gets its carriage return and
// the copy goes on behind it.
std::size_t copy_with_returns(std::span<const std::uint8_t> text, std::uint8_t* out) {
    std::size_t read = 0, written = 0;
    auto copy_byte = [&] {
        const std::uint8_t byte = text[read++];
        out[written++] = byte;
        if (byte == line_feed) out[written++] = carriage_return;
    };
#if defined(__SSE2__)
    const __m128i feeds = _mm_set1_epi8(static_cast<char>(line_feed));
    while (read + 16 <= text.size()) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + read));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), bytes);
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feeds)));
        const std::size_t plain = mask == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(mask));
        read += plain;
        written += plain;
        if (mask != 0) copy_byte();
    }
#endif
    while (read < text.size()) copy_byte();
    return written;
}

// Grown, never shrunk, so a block costs one pass and no allocation.
std::vector<std::uint8_t> caller_buffer;

// The caller's copy of text: every line feed followed by a carriage
// return, as callers' terminals expect a line feed to return to column 1
// as well.
std::span<const std::uint8_t> with_returns(std::span<const std::uint8_t> text) {
    if (caller_buffer.size() < text.size() * 2 + slack)
        caller_buffer.resize(text.size() * 2 + slack);
    return {caller_buffer.data(), copy_with_returns(text, caller_buffer.data())};
}

// One carrier test for the whole block, as output never ends the session.
bool sends_to_caller(std::span<const std::uint8_t> text) {
    return !text.empty() && OrbBaudRate != 0 && OrbCommIsCarrier();
}

void send_remote(std::span<const std::uint8_t> text) {
    if (!sends_to_caller(text)) return;
    if (std::memchr(text.data(), '\n', text.size()) == nullptr) return door::comm_write(text);
    door::comm_write(with_returns(text));
}

} // namespace

namespace door {

namespace {
// Bytes sent since the door last waited, or since the last look at the clock.
std::size_t since_look = 0;

constexpr std::size_t look_every = 64;

// Long output reaches the sysop's screen at a bounded rate; looking at the
// clock for every character would cost more than drawing it. An echo
// between two waits is never long: its paint waits for the wait.
void shown(std::size_t bytes) {
    since_look += bytes;
    if (since_look >= look_every) {
        since_look = 0;
        UIShowSoon();
    }
}

// The bytes of a file's caller copy that the local screen takes, as shown()
// counts them: all but the carriage returns. At most half are returns, so
// a copy twice the bound is past it either way and is not counted.
std::size_t local_length(std::span<const std::uint8_t> caller_copy) {
    if (caller_copy.size() >= 2 * look_every) return caller_copy.size();
    return caller_copy.size() - static_cast<std::size_t>(std::count(
                                    caller_copy.begin(), caller_copy.end(), carriage_return));
}

} // namespace

void put_text(std::span<const std::uint8_t> text) {
    local_write(text);
    send_remote(text);
    shown(text.size());
}

void put_file_text(std::span<const std::uint8_t> caller_copy) {
    local_write_file(caller_copy);
    if (sends_to_caller(caller_copy)) comm_write(caller_copy);
    shown(local_length(caller_copy));
}

void output_rests() {
    since_look = 0;
}

} // namespace door

void OrbPutch(int character) {
    const auto ch = static_cast<std::uint8_t>(character & 0xFF);
    door::put_text(std::span(&ch, 1));
}

void OrbPuts(const char* text) {
    if (text) door::put_text(bytes_of(text));
}

// Text beyond 1,023 characters is cut off; a formatting error sends nothing.
int OrbPrintf(const char* format, ...) {
    std::array<char, printf_buffer_size> text;
    va_list arguments;
    va_start(arguments, format);
    const int formatted = std::vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    if (formatted < 0) return 0;
    const auto length = std::min(static_cast<std::size_t>(formatted), text.size() - 1);
    door::put_text(bytes_of(std::string_view(text.data(), length)));
    return static_cast<int>(length);
}

void OrbSetColor(int foreground, int background) {
    if (OrbAnsiColor == 0) return;
    LocalSetColor(foreground, background);
    if (OrbBaudRate == 0) return;
    std::array<char, 16> text{};
    OrbCommPuts(ibmtoansi(foreground | (background << 4), text.data()));
}

int OrbGetForeground() {
    return UIFore;
}
int OrbGetBackground() {
    return UIBack;
}

// ESC [ 2 J homes the cursor only on DOS-era terminals; every other
// terminal keeps it where it was unless told. A terminal clears in the
// colour in force, its own default (white on many) until the door sets one:
// the clear is light grey on black, as the local screen's, and the door's
// colour comes back after it. A form feed leaves many terminals in the
// column it came in.
void OrbClrScr() {
    if (OrbAnsiColor != 0) {
        constexpr int cleared = 0x07;
        const int current = (OrbGetForeground() | (OrbGetBackground() << 4)) & 0xFF;
        std::array<char, 16> colour{};
        OrbPrintf("%s\x1B[2J\x1B[H", ibmtoansi(cleared, colour.data()));
        if (current != cleared) OrbPuts(ibmtoansi(current, colour.data()));
    } else {
        OrbPuts("\f\r");
    }
    DrawStatusLine();
}

// The sequence names the row first although the caller gives the column first.
void OrbGotoXY(int column, int row) {
    if (OrbAnsiColor != 0) OrbPrintf("\x1B[%d;%dH", row, column);
}

void OrbBeepRemote() {
    if (OrbBaudRate != 0) OrbCommPutch(7);
}
