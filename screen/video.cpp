#include "screen/video.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "host/clock.h"
#include "screen/lowlevel.h"

int UIDirect = 1;
unsigned int UIDisplaySeg = 0xB800;
unsigned int UIDisplayOff = 0;

namespace {

constexpr int rows = host::screen_rows;
constexpr int columns = host::screen_columns;
constexpr int row_bytes = columns * 2;
constexpr host::Millis show_interval{40};

// Starts as a freshly set text mode does: blanks in light grey on black.
std::array<std::uint8_t, host::screen_bytes> blank_screen() {
    std::array<std::uint8_t, host::screen_bytes> cells{};
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = ' ';
        cells[i + 1] = 0x07;
    }
    return cells;
}

std::array<std::uint8_t, host::screen_bytes> memory = blank_screen();
int mode = 3;
std::optional<host::Millis> last_shown;

// Byte offset of a cell; callers have checked that it lies on the screen.
std::size_t offset(int row, int column) {
    return static_cast<std::size_t>((row - 1) * row_bytes + (column - 1) * 2);
}

constexpr bool row_on_screen(int row) {
    return row >= 1 && row <= rows;
}

// The columns of [left, right] that lie on the screen. Nothing outside the
// cell array is ever touched: a stray rectangle would otherwise overwrite
// the program's memory, which a real text buffer never did.
struct Span {
    int first, last; // first > last: nothing
    int width() const { return last - first + 1; }
};
Span clip_columns(int left, int right) {
    return {std::max(left, 1), std::min(right, columns)};
}

std::uint8_t low_byte(int value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

} // namespace

namespace screen {

std::span<std::uint8_t, host::screen_bytes> video_memory() {
    return std::span(memory);
}
int video_mode() {
    return mode;
}
void set_video_mode(int m) {
    mode = m;
}

VideoChoice choose_video(AdapterAnswers answers) {
    VideoChoice choice{-1, 0xB800, 1};
    int current = answers.mode;
    if (current != 2 && current != 3 && current != 7) {
        choice.set_mode = 3;
        current = 3;
    }
    // Mode 7's text buffer lies at B000h whatever the adapter, so a VGA in
    // mode 7 is given B000h too rather than a segment it does not show.
    if (current == 7)
        choice.segment = 0xB000;
    else if (!answers.ega_present)
        choice.direct = 0;
    return choice;
}

} // namespace screen

// The platform answers as a colour VGA does; only the mode may differ.
void UIInitialize() {
    const screen::VideoChoice choice = screen::choose_video({screen::video_mode(), true});
    if (choice.set_mode >= 0) {
        screen::set_video_mode(choice.set_mode);
        memory = blank_screen();
    }
    UIDisplaySeg = choice.segment;
    UIDirect = choice.direct;
}

void UIFill(int top, int left, int bottom, int right, int character, int attribute) {
    const Span span = clip_columns(left, right);
    if (span.width() <= 0) return;
    const std::uint8_t cell[2] = {low_byte(character), low_byte(attribute)};
    for (int row = std::max(top, 1); row <= std::min(bottom, rows); ++row) {
        std::uint8_t* at = memory.data() + offset(row, span.first);
        for (int i = 0; i < span.width(); ++i) std::memcpy(at + i * 2, cell, 2);
    }
}

void UIFillOne(int row, int column, int character, int attribute) {
    UIFill(row, column, row, column, character, attribute);
}

namespace {

// Calls copy(screen cell pointer, buffer byte offset, bytes) for the on-screen
// part of every row of the rectangle; the buffer keeps the full rectangle's layout.
template <typename Copy>
void for_each_saved_row(int top, int left, int bottom, int right, Copy copy) {
    const int width = right - left + 1;
    const Span span = clip_columns(left, right);
    if (width <= 0 || top > bottom || span.width() <= 0) return;
    for (int row = std::max(top, 1); row <= std::min(bottom, rows); ++row) {
        const auto buffer_at =
            (static_cast<std::size_t>(row - top) * static_cast<std::size_t>(width) +
             static_cast<std::size_t>(span.first - left)) *
            2;
        copy(memory.data() + offset(row, span.first), buffer_at,
             static_cast<std::size_t>(span.width()) * 2);
    }
}

} // namespace

void UISave(int top, int left, int bottom, int right, unsigned char* buffer) {
    if (buffer == nullptr) return;
    for_each_saved_row(top, left, bottom, right,
                       [buffer](const std::uint8_t* cells, std::size_t at, std::size_t bytes) {
                           std::memcpy(buffer + at, cells, bytes);
                       });
}

void UIRestore(int top, int left, int bottom, int right, const unsigned char* buffer) {
    if (buffer == nullptr) return;
    for_each_saved_row(top, left, bottom, right,
                       [buffer](std::uint8_t* cells, std::size_t at, std::size_t bytes) {
                           std::memcpy(cells, buffer + at, bytes);
                       });
}

namespace {

// Copies one row of the move; memmove keeps a row that overlaps itself intact.
void move_row(int source_row, int source_left, int destination_row, int destination_left,
              int width) {
    if (!row_on_screen(source_row) || !row_on_screen(destination_row)) return;
    // Only the cells whose source and destination both lie on the screen.
    const int first = std::max({0, 1 - source_left, 1 - destination_left});
    const int last = std::min({width - 1, columns - source_left, columns - destination_left});
    if (first > last) return;
    std::memmove(memory.data() + offset(destination_row, destination_left + first),
                 memory.data() + offset(source_row, source_left + first),
                 static_cast<std::size_t>(last - first + 1) * 2);
}

} // namespace

void UIMove(int top, int left, int bottom, int right, int destination_row, int destination_column) {
    const int height = bottom - top + 1;
    const int width = right - left + 1;
    if (height <= 0 || width <= 0) return;
    const long source_first = static_cast<long>(top - 1) * columns + (left - 1);
    const long destination_first =
        static_cast<long>(destination_row - 1) * columns + (destination_column - 1);
    if (destination_first <= source_first) {
        for (int i = 0; i < height; ++i)
            move_row(top + i, left, destination_row + i, destination_column, width);
    } else {
        for (int i = height - 1; i >= 0; --i)
            move_row(top + i, left, destination_row + i, destination_column, width);
    }
}

// Characters go to consecutive cells, so a long string runs on into the
// next row; it stops at the end of the screen.
void UIOutStr(int row, int column, const char* text) {
    if (text == nullptr) return;
    long cell = static_cast<long>(row - 1) * columns + (column - 1);
    for (; *text != '\0'; ++text, ++cell) {
        if (cell < 0) continue;
        if (cell >= static_cast<long>(rows) * columns) break;
        memory[static_cast<std::size_t>(cell) * 2] = static_cast<std::uint8_t>(*text);
    }
}

void UIShow() {
    last_shown = host::clock().since_start();
    host::console().present(screen::video_memory(), screen::cursor());
}

void UIShowSoon() {
    const host::Millis now = host::clock().since_start();
    // A clock that went back (another clock installed) counts as due.
    if (last_shown && now >= *last_shown && now - *last_shown < show_interval) return;
    UIShow();
}

int UIKeyPressed() {
    UIShowSoon();
    return host::console().key_ready() ? 1 : 0;
}

int UIGetKey() {
    UIShow();
    return host::console().read_key();
}
