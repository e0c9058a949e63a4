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
constexpr std::uint8_t ctrl_z = 26;
// Room past the end of each copy: whole 16-byte stores may run over it.
constexpr std::size_t slack = 16;

struct Copied {
    std::size_t read = 0; // bytes of the input taken
    std::size_t local = 0;
    std::size_t caller = 0;
    bool ended = false; // a Ctrl-Z stopped the copy
};

// One byte that the copies treat specially, or any byte at all. A file's
// carriage return and line feed, the common line end, are taken together.
template <bool from_file>
bool copy_byte(std::span<const std::uint8_t> text, std::uint8_t* local, std::uint8_t* caller,
               Copied& at) {
    std::uint8_t byte = text[at.read];
    if (from_file && byte == ctrl_z) return at.ended = true;
    ++at.read;
    if (from_file && byte == carriage_return) {
        if (at.read == text.size() || text[at.read] != line_feed) return false;
        byte = line_feed;
        ++at.read;
    }
    if constexpr (from_file) local[at.local++] = byte;
    caller[at.caller++] = byte;
    if (byte == line_feed) caller[at.caller++] = carriage_return;
    return false;
}

// The caller's copy of text, and from a file the local one, in one pass:
// sixteen bytes at a time are stored as they are, then the first byte that
// needs care among them is handled and the copy goes on behind it.
template <bool from_file>
Copied copy_line_ends(std::span<const std::uint8_t> text, std::uint8_t* local,
                      std::uint8_t* caller) {
    Copied at;
    const std::uint8_t* in = text.data();
#if defined(__SSE2__)
    const __m128i feeds = _mm_set1_epi8(static_cast<char>(line_feed));
    const __m128i returns = _mm_set1_epi8(static_cast<char>(carriage_return));
    const __m128i ends = _mm_set1_epi8(static_cast<char>(ctrl_z));
    while (at.read + 16 <= text.size()) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at.read));
        __m128i care = _mm_cmpeq_epi8(bytes, feeds);
        if constexpr (from_file) {
            care = _mm_or_si128(
                care, _mm_or_si128(_mm_cmpeq_epi8(bytes, returns), _mm_cmpeq_epi8(bytes, ends)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(local + at.local), bytes);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(caller + at.caller), bytes);
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(care));
        const std::size_t plain = mask == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(mask));
        at.read += plain;
        at.local += from_file ? plain : 0;
        at.caller += plain;
        if (mask != 0 && copy_byte<from_file>(text, local, caller, at)) return at;
    }
#endif
    while (at.read < text.size())
        if (copy_byte<from_file>(text, local, caller, at)) return at;
    return at;
}

// Grown, never shrunk, so a block costs one pass and no allocation.
std::uint8_t* room(std::vector<std::uint8_t>& buffer, std::size_t size) {
    if (buffer.size() < size + slack) buffer.resize(size + slack);
    return buffer.data();
}

std::vector<std::uint8_t> caller_buffer;

// The caller's copy of text: every line feed followed by a carriage
// return, as callers' terminals expect a line feed to return to column 1
// as well.
std::span<const std::uint8_t> with_returns(std::span<const std::uint8_t> text) {
    std::uint8_t* out = room(caller_buffer, text.size() * 2);
    return {out, copy_line_ends<false>(text, nullptr, out).caller};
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

// Long output reaches the sysop's screen at a bounded rate; looking at the
// clock for every character would cost more than drawing it. An echo
// between two waits is never long: its paint waits for the wait.
void shown(std::size_t bytes) {
    since_look += bytes;
    if (since_look >= 64) {
        since_look = 0;
        UIShowSoon();
    }
}

} // namespace

void put_text(std::span<const std::uint8_t> text) {
    local_write(text);
    send_remote(text);
    shown(text.size());
}

void put_text(std::span<const std::uint8_t> text, std::span<const std::uint8_t> caller_copy) {
    local_write(text);
    if (sends_to_caller(caller_copy)) comm_write(caller_copy);
    shown(text.size());
}

FileBlock prepare_file_block(std::span<const std::uint8_t> raw) {
    static std::vector<std::uint8_t> local_buffer;
    std::uint8_t* local = room(local_buffer, raw.size());
    std::uint8_t* caller = room(caller_buffer, raw.size() * 2);
    const Copied at = copy_line_ends<true>(raw, local, caller);
    return {{local, at.local}, {caller, at.caller}, at.ended};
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
