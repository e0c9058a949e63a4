#pragma once
// The screen's shape, for every layer: 25 rows of 80 cells, each cell a
// character (code page 437) then an attribute, row by row. Rows 1-23 are
// the text area that scrolls; rows 24-25 are the status line.
#include <cstddef>

namespace host {

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;
constexpr int screen_bytes = screen_rows * screen_columns * 2;
constexpr int text_rows = 23;
constexpr int status_top_row = 24;
constexpr int status_bottom_row = 25;

// 1-based, so that a row is never mistaken for a column or a byte offset.
struct Row {
    int value;
};
struct Column {
    int value;
};

// Where a cell's character stands in the cells; its attribute follows.
constexpr std::size_t cell_offset(Row row, Column column) {
    return static_cast<std::size_t>(((row.value - 1) * screen_columns + column.value - 1) * 2);
}

} // namespace host
