// Shows every code page 437 character and every colour pair on the sysop's
// terminal, waits for a key and prints its code: a check by eye of the
// glyphs, the colours, blinking and the key decoder.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <unistd.h>

#include "host/console.h"

namespace {

using Cells = std::array<std::uint8_t, host::screen_bytes>;

void put(Cells& cells, int row, int column, std::uint8_t character, std::uint8_t attribute) {
    auto at = static_cast<std::size_t>(((row - 1) * host::screen_columns + column - 1) * 2);
    cells[at] = character;
    cells[at + 1] = attribute;
}

void text(Cells& cells, int row, int column, std::string_view s, std::uint8_t attribute) {
    for (char c : s) put(cells, row, column++, static_cast<std::uint8_t>(c), attribute);
}

// Rows 1-8: characters 00h-FFh, 32 to a row.
void characters(Cells& cells) {
    for (int code = 0; code < 256; ++code)
        put(cells, 1 + code / 32, 1 + (code % 32) * 2, static_cast<std::uint8_t>(code), 0x07);
    for (int row = 0; row < 8; ++row) {
        char label[16];
        std::snprintf(label, sizeof label, "%02X-%02X", row * 32, row * 32 + 31);
        text(cells, row + 1, 68, label, 0x0F);
    }
}

// Eight rows from first_row: background 0-7, each with foregrounds 0-F.
void colours(Cells& cells, int first_row, std::uint8_t blink) {
    for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
            char sample[5];
            std::snprintf(sample, sizeof sample, " %X%X ", bg, fg);
            text(cells, first_row + bg, 1 + fg * 4, sample,
                 static_cast<std::uint8_t>(blink | bg << 4 | fg));
        }
        char label[16];
        std::snprintf(label, sizeof label, "bg %d%s", bg, blink ? " blink" : "");
        text(cells, first_row + bg, 68, label, 0x07);
    }
}

} // namespace

int main() {
    auto terminal = host::open_terminal_console(STDIN_FILENO, STDOUT_FILENO);
    if (!terminal) {
        std::fputs("screen-pattern: standard input and output must be a terminal\n", stderr);
        return 1;
    }
    Cells cells{};
    characters(cells);
    text(cells, 9, 1, "Press a key. Above: 00h-FFh. Below: background, foreground; then blinking.",
         0x0E);
    colours(cells, 10, 0x00);
    colours(cells, 18, 0x80);
    terminal->present(cells, {9, 78, true});
    int key = terminal->read_key();
    terminal.reset();
    std::printf("key %d\n", key);
    return 0;
}
