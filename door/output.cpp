// The door's console output: every character is drawn on the local screen
// first and then, in a remote session with carrier, sent to the caller.
#include "door/output.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "door/comm.h"
#include "door/emulator.h"
#include "door/orb.h"
#include "door/statusline.h"
#include "screen/lowlevel.h"
#include "screen/sysop_console.h"

namespace {

constexpr std::size_t printf_buffer_size = 1024;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The caller's copy of text: every line feed followed by a carriage
// return, as callers' terminals expect a line feed to return to column 1
// as well. Kept in one buffer that only grows, so a block costs one pass.
std::span<const std::uint8_t> with_returns(std::span<const std::uint8_t> text) {
    static std::vector<std::uint8_t> out;
    if (out.size() < text.size() * 2) out.resize(text.size() * 2);
    std::uint8_t* to = out.data();
    while (!text.empty()) {
        const auto* line_feed =
            static_cast<const std::uint8_t*>(std::memchr(text.data(), '\n', text.size()));
        const std::size_t through =
            line_feed ? static_cast<std::size_t>(line_feed - text.data()) + 1 : text.size();
        std::memcpy(to, text.data(), through);
        to += through;
        if (line_feed) *to++ = '\r';
        text = text.subspan(through);
    }
    return {out.data(), static_cast<std::size_t>(to - out.data())};
}

// One carrier test for the whole block, as output never ends the session.
void send_remote(std::span<const std::uint8_t> text) {
    if (text.empty() || OrbBaudRate == 0 || !OrbCommIsCarrier()) return;
    if (std::memchr(text.data(), '\n', text.size()) == nullptr) return door::comm_write(text);
    door::comm_write(with_returns(text));
}

} // namespace

namespace door {

namespace {
// Bytes sent since the door last waited, or since the last look at the clock.
std::size_t since_look = 0;
} // namespace

void put_text(std::span<const std::uint8_t> text) {
    local_write(text);
    send_remote(text);
    // Long output reaches the sysop's screen at a bounded rate; looking at
    // the clock for every character would cost more than drawing it. An
    // echo between two waits is never long: its paint waits for the wait.
    since_look += text.size();
    if (since_look >= 64) {
        since_look = 0;
        UIShowSoon();
    }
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
