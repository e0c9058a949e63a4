#pragma once
// The screen's shape, for every layer: 25 rows of 80 cells, each cell a
// character (code page 437) then an attribute, row by row. Rows 1-23 are
// the text area that scrolls; rows 24-25 are the status line.
#include <algorithm>
#include <compare>
#include <cstddef>

namespace host {

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;
constexpr int screen_cells = screen_rows * screen_columns;
constexpr int screen_bytes = screen_cells * 2;
constexpr int text_rows = 23;
constexpr int status_top_row = 24;
constexpr int status_bottom_row = 25;

// A 1-based row or column, so that a row is never mistaken for a column or
// a byte offset. Adding a count gives another of the same kind; two of a
// kind differ by a count. Values off the screen are kept as given.
template <typename Axis> struct Coordinate {
    int value;

    constexpr auto operator<=>(const Coordinate&) const = default;
    constexpr Coordinate& operator++() {
        ++value;
        return *this;
    }
    friend constexpr Coordinate operator+(Coordinate at, int count) { return {at.value + count}; }
    friend constexpr Coordinate operator-(Coordinate at, int count) { return {at.value - count}; }
    friend constexpr int operator-(Coordinate to, Coordinate from) { return to.value - from.value; }
};
struct RowAxis;
struct ColumnAxis;
using Row = Coordinate<RowAxis>;
using Column = Coordinate<ColumnAxis>;

struct Position {
    Row row;
    Column column;
};

constexpr Row first_row{1};
constexpr Row last_text_row{text_rows};
constexpr Row last_row{screen_rows};
constexpr Column first_column{1};
constexpr Column last_column{screen_columns};

constexpr bool on_screen(Row row) {
    return row >= first_row && row <= last_row;
}
constexpr bool on_screen(Column column) {
    return column >= first_column && column <= last_column;
}
// The nearest row or column on the screen.
constexpr Row clamp_to_screen(Row row) {
    return std::clamp(row, first_row, last_row);
}
constexpr Column clamp_to_screen(Column column) {
    return std::clamp(column, first_column, last_column);
}

// A cell's place in reading order, 0 for row 1, column 1. Positions off the
// screen give places below 0 or from screen_cells on, or run on into the
// neighbouring row (column 0 is the row above's column 80).
constexpr long cell_index(Row row, Column column) {
    return (static_cast<long>(row.value) - 1) * screen_columns +
           (static_cast<long>(column.value) - 1);
}
// The cell at a place in reading order; only for places on the screen.
constexpr Position position_of(long index) {
    return {Row{static_cast<int>(index / screen_columns) + 1},
            Column{static_cast<int>(index % screen_columns) + 1}};
}

// Where a cell's character stands in the cells; its attribute follows.
constexpr std::size_t cell_offset(Row row, Column column) {
    return static_cast<std::size_t>(cell_index(row, column)) * 2;
}

} // namespace host
