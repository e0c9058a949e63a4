#include "screen/video.h"

#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/geometry.h"

int UIDirect = 1;
unsigned int UIDisplaySeg = 0xB800;
unsigned int UIDisplayOff = 0;

namespace {

using host::Column;
using host::Row;
using screen::Area;

constexpr int row_bytes = host::screen_columns * 2;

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

// Rows 1-23 take turns in the first 23 rows of memory, so scrolling the
// text area moves no cells: first_text_slot is where row 1 is kept now.
using host::text_rows;
int first_text_slot = 0;

// The row of memory that holds a row of the screen.
Row memory_row(Row row) {
    if (row > host::last_text_row) return row;
    return Row{(row - host::first_row + first_text_slot) % text_rows + 1};
}

// Byte offset of a cell; callers have checked that it lies on the screen.
std::size_t offset(Row row, Column column) {
    return host::cell_offset(memory_row(row), column);
}

// Puts the text rows back in screen order, row 1 first.
void straighten() {
    if (first_text_slot == 0) return;
    std::rotate(memory.begin(), memory.begin() + first_text_slot * row_bytes,
                memory.begin() + text_rows * row_bytes);
    first_text_slot = 0;
}

bool on_screen(Row row, Column column) {
    return host::on_screen(row) && host::on_screen(column);
}

// The part of an area that lies on the screen. Nothing outside the cell
// array is ever touched: a stray rectangle would otherwise overwrite the
// program's memory, which a real text buffer never did.
Area visible_part(Area area) {
    return {std::max(area.top, host::first_row), std::max(area.left, host::first_column),
            std::min(area.bottom, host::last_row), std::min(area.right, host::last_column)};
}

std::uint8_t low_byte(int value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

// Calls copy(screen cell pointer, buffer byte offset, bytes) for the on-screen
// part of every row of the area; the buffer keeps the full area's layout.
template <typename Copy> void for_each_saved_row(Area area, Copy copy) {
    const Area shown = visible_part(area);
    if (shown.empty()) return;
    const auto width = static_cast<std::size_t>(area.width());
    const auto skipped = static_cast<std::size_t>(shown.left - area.left);
    const auto bytes = static_cast<std::size_t>(shown.width()) * 2;
    for (Row row = shown.top; row <= shown.bottom; ++row) {
        const std::size_t buffer_at =
            (static_cast<std::size_t>(row - area.top) * width + skipped) * 2;
        copy(memory.data() + offset(row, shown.left), buffer_at, bytes);
    }
}

// Copies one row of a move; memmove keeps a row that overlaps itself intact.
void move_row(Row source_row, Column source_left, Row destination_row, Column destination_left,
              int width) {
    if (!host::on_screen(source_row) || !host::on_screen(destination_row)) return;
    // Only the cells whose source and destination both lie on the screen.
    const int first =
        std::max({0, host::first_column - source_left, host::first_column - destination_left});
    const int last = std::min(
        {width - 1, host::last_column - source_left, host::last_column - destination_left});
    if (first > last) return;
    std::memmove(memory.data() + offset(destination_row, destination_left + first),
                 memory.data() + offset(source_row, source_left + first),
                 static_cast<std::size_t>(last - first + 1) * 2);
}

// Rows go in the order that reads each source row before it is written over.
void move_area(Area source, Row destination_row, Column destination_column) {
    if (source.empty()) return;
    const int width = source.width();
    if (host::cell_index(destination_row, destination_column) <=
        host::cell_index(source.top, source.left)) {
        for (int i = 0; i < source.height(); ++i)
            move_row(source.top + i, source.left, destination_row + i, destination_column, width);
    } else {
        for (int i = source.height() - 1; i >= 0; --i)
            move_row(source.top + i, source.left, destination_row + i, destination_column, width);
    }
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
    std::memcpy(memory.data() + offset(host::last_text_row, host::first_column), blank_row.data(),
                blank_row.size());
}

void write_cells(Row row, Column column, std::span<const std::uint8_t> characters, int attribute) {
    if (!on_screen(row, column)) return;
    const auto count =
        std::min(characters.size(), static_cast<std::size_t>(host::last_column - column + 1));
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
            host::cell_offset(host::first_row, host::first_column + static_cast<int>(i));
        at[cell] = characters[i];
        at[cell + 1] = attr;
    }
}

void fill(Area area, int character, int attribute) {
    const Area shown = visible_part(area);
    if (shown.empty()) return;
    const auto bytes = static_cast<std::size_t>(shown.width()) * 2;
    std::array<std::uint8_t, row_bytes> cells;
    for (std::size_t i = 0; i < bytes; i += 2) {
        cells[i] = low_byte(character);
        cells[i + 1] = low_byte(attribute);
    }
    for (Row row = shown.top; row <= shown.bottom; ++row)
        std::memcpy(memory.data() + offset(row, shown.left), cells.data(), bytes);
}

void fill_cell(Row row, Column column, int character, int attribute) {
    if (!on_screen(row, column)) return;
    std::uint8_t* at = memory.data() + offset(row, column);
    at[0] = low_byte(character);
    at[1] = low_byte(attribute);
}

void save(Area area, unsigned char* buffer) {
    if (buffer == nullptr) return;
    for_each_saved_row(area,
                       [buffer](const std::uint8_t* cells, std::size_t at, std::size_t bytes) {
                           std::memcpy(buffer + at, cells, bytes);
                       });
}

void restore(Area area, const unsigned char* buffer) {
    if (buffer == nullptr) return;
    for_each_saved_row(area, [buffer](std::uint8_t* cells, std::size_t at, std::size_t bytes) {
        std::memcpy(cells, buffer + at, bytes);
    });
}

// Places before the screen are skipped; the end of the screen stops the text.
void write_characters(Row row, Column column, const char* text) {
    if (text == nullptr) return;
    for (long cell = host::cell_index(row, column); *text != '\0'; ++text, ++cell) {
        if (cell < 0) continue;
        if (cell >= host::screen_cells) break;
        const host::Position at = host::position_of(cell);
        memory[offset(at.row, at.column)] = static_cast<std::uint8_t>(*text);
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
    screen::fill(screen::area_of(top, left, bottom, right), character, attribute);
}

void UIFillOne(int row, int column, int character, int attribute) {
    screen::fill_cell(Row{row}, Column{column}, character, attribute);
}

void UISave(int top, int left, int bottom, int right, unsigned char* buffer) {
    screen::save(screen::area_of(top, left, bottom, right), buffer);
}

void UIRestore(int top, int left, int bottom, int right, const unsigned char* buffer) {
    screen::restore(screen::area_of(top, left, bottom, right), buffer);
}

void UIMove(int top, int left, int bottom, int right, int destination_row, int destination_column) {
    move_area(screen::area_of(top, left, bottom, right), Row{destination_row},
              Column{destination_column});
}

void UIOutStr(int row, int column, const char* text) {
    screen::write_characters(Row{row}, Column{column}, text);
}
