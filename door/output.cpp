// The door's console output: every character is drawn on the local screen
// first and then, in a remote session with carrier, sent to the caller.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "door/door.h"
#include "screen/lowlevel.h"

namespace {

constexpr std::size_t printf_buffer_size = 1024;

void send_remote(unsigned char ch) {
    if (OrbBaudRate == 0 || !OrbCommIsCarrier()) return;
    OrbCommPutch(ch);
    // Callers' terminals expect a line feed to return to column 1 as well.
    if (ch == '\n') OrbCommPutch('\r');
}

} // namespace

void OrbPutch(int character) {
    const auto ch = static_cast<unsigned char>(character & 0xFF);
    LocalPutch(ch);
    send_remote(ch);
    // Long output reaches the sysop's screen at a bounded rate; looking at
    // the clock for every character would cost more than drawing it.
    static unsigned int since_look = 0;
    if (++since_look == 64) {
        since_look = 0;
        UIShowSoon();
    }
}

void OrbPuts(const char* text) {
    if (!text) return;
    for (; *text; ++text) OrbPutch(static_cast<unsigned char>(*text));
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
    for (const char c : std::string_view(text.data(), length))
        OrbPutch(static_cast<unsigned char>(c));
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
// terminal keeps it where it was unless told.
void OrbClrScr() {
    if (OrbAnsiColor != 0)
        OrbPrintf("\x1B[2J\x1B[H");
    else
        OrbPutch('\f');
    DrawStatusLine();
}

// The sequence names the row first although the caller gives the column first.
void OrbGotoXY(int column, int row) {
    if (OrbAnsiColor != 0) OrbPrintf("\x1B[%d;%dH", row, column);
}

void OrbBeepRemote() {
    if (OrbBaudRate != 0) OrbCommPutch(7);
}
