#include "screen/video.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/clock.h"
#include "host/geometry.h"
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

// Rows 1-23 take turns in the first 23 rows of memory, so scrolling the
// text area moves no cells: first_text_slot is where row 1 is kept now.
using host::text_rows;
int first_text_slot = 0;

int slot_of(int row) {
    return row <= text_rows ? (row - 1 + first_text_slot) % text_rows : row - 1;
}

// Byte offset of a cell; callers have checked that it lies on the screen.
std::size_t offset(int row, int column) {
    return static_cast<std::size_t>(slot_of(row) * row_bytes + (column - 1) * 2);
}

// Puts the text rows back in screen order, row 1 first.
void straighten() {
    if (first_text_slot == 0) return;
    std::rotate(memory.begin(), memory.begin() + first_text_slot * row_bytes,
                memory.begin() + text_rows * row_bytes);
    first_text_slot = 0;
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
    straighten();
    return std::span(memory);
}

void scroll_text_rows() {
    static const std::array<std::uint8_t, row_bytes> blank_row = [] {
        std::array<std::uint8_t, row_bytes> cells{};
        for (std::size_t i = 0; i < cells.size(); i += 2) {
            cells[i] = ' ';
            cells[i + 1] = 0x07;
        }
        return cells;
    }();
    first_text_slot = (first_text_slot + 1) % text_rows;
    std::memcpy(memory.data() + offset(text_rows, 1), blank_row.data(), blank_row.size());
}

void write_cells(int row, int column, std::span<const std::uint8_t> characters, int attribute) {
    if (!row_on_screen(row) || column > columns || column < 1) return;
    const auto count = std::min(characters.size(), static_cast<std::size_t>(columns - column + 1));
    std::uint8_t* at = memory.data() + offset(row, column);
    const std::uint8_t attr = low_byte(attribute);
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen characters at a time, interleaved with the attribute.
    const __m128i attributes = _mm_set1_epi8(static_cast<char>(attr));
    for (; i + 16 <= count; i += 16) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&characters[i]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i * 2),
                         _mm_unpacklo_epi8(chars, attributes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i * 2 + 16),
                         _mm_unpackhi_epi8(chars, attributes));
    }
#endif
    for (; i < count; ++i) {
        const std::size_t cell =
            host::cell_offset(host::Row{1}, host::Column{static_cast<int>(i) + 1});
        at[cell] = characters[i];
        at[cell + 1] = attr;
    }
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
        first_text_slot = 0;
    }
    UIDisplaySeg = choice.segment;
    UIDirect = choice.direct;
}

void UIFill(int top, int left, int bottom, int right, int character, int attribute) {
    const Span span = clip_columns(left, right);
    if (span.width() <= 0) return;
    const auto bytes = static_cast<std::size_t>(span.width()) * 2;
    std::array<std::uint8_t, row_bytes> cells;
    for (std::size_t i = 0; i < bytes; i += 2) {
        cells[i] = low_byte(character);
        cells[i + 1] = low_byte(attribute);
    }
    for (int row = std::max(top, 1); row <= std::min(bottom, rows); ++row)
        std::memcpy(memory.data() + offset(row, span.first), cells.data(), bytes);
}

void UIFillOne(int row, int column, int character, int attribute) {
    if (!row_on_screen(row) || column < 1 || column > columns) return;
    std::uint8_t* at = memory.data() + offset(row, column);
    at[0] = low_byte(character);
    at[1] = low_byte(attribute);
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
        const auto at =
            offset(static_cast<int>(cell / columns) + 1, static_cast<int>(cell % columns) + 1);
        memory[at] = static_cast<std::uint8_t>(*text);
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
