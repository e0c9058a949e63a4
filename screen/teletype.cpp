/*
 * Turns characters, boxes and pop-up windows into cell operations and keeps the one cursor they
 * share. Plain coordinates are wrapped in Row, Column and Area by the outer functions, and the
 * helpers work on those. Single characters go through UIPutc and whole runs through put_run; both
 * end a full row with line_feed, so they wrap and scroll alike. UIWinOpen saves the cells and the
 * cursor's state before it hides the cursor, and UIWinClose puts them back, so overlapping windows
 * must be closed last opened first.
 */
#include "screen/teletype.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

int UIFore = 7;
int UIBack = 0;
// Both -1 means that no shape is remembered yet; the first UICursorOff or UICursorOn then takes it
// from the cursor.
int cursor_start_line = -1;
int cursor_end_line = -1;

namespace {

using host::Column;
using host::Row;
using screen::Area;

constexpr int hidden_start_line = 0x20;

// The console's cursor; it starts with the shape the BIOS reports for
// colour text mode. Its position is kept as given, on the screen or not.
struct CursorState {
    Row row = host::first_row;
    Column column = host::first_column;
    int start_line = 6, end_line = 7;
};
CursorState hardware;

bool fail_allocations = false;
screen::WindowFailureReport window_failure_report = nullptr;

void save_cursor_shape() {
    if (cursor_start_line != -1 || cursor_end_line != -1) return;
    cursor_start_line = hardware.start_line;
    cursor_end_line = hardware.end_line;
}

void set_shape(int start_line, int end_line) {
    hardware.start_line = start_line;
    hardware.end_line = end_line;
}

void move_cursor(Row row, Column column) {
    hardware.row = row;
    hardware.column = column;
}

// The background takes the high four bits: 7 on 1 gives 1 * 16 + 7 = 23, or 17h.
int current_attribute() {
    return UIBack * 16 + UIFore;
}

} // namespace

void UICursorOff() {
    // Has to run before the hidden shape is set, or UICursorOn would bring back a hidden cursor.
    save_cursor_shape();
    set_shape(hidden_start_line, 0);
}

void UICursorOn() {
    save_cursor_shape();
    set_shape(cursor_start_line, cursor_end_line);
}

void UICursorSet(int start_line, int end_line) {
    cursor_start_line = start_line;
    cursor_end_line = end_line;
    UICursorOn();
}

void UICursorMove(int row, int column) {
    move_cursor(Row{row}, Column{column});
}

int UICursorRow() {
    return hardware.row.value;
}
int UICursorColumn() {
    return hardware.column.value;
}
int UIIsCursorOn() {
    return hardware.start_line < hidden_start_line ? 1 : 0;
}

void UICenter(int row, int centre_column, const char* text) {
    if (text == nullptr) return;
    const auto half = static_cast<int>(std::strlen(text) / 2);
    // A long text can start left of column 1; on row 1 write_characters skips the part before the
    // screen. Only characters are written, so the cells keep their colours.
    screen::write_characters(Row{row}, Column{centre_column} - half, text);
}

namespace {

void backspace(Row row, Column column) {
    if (column > host::first_column)
        move_cursor(row, column - 1);
    else if (row > host::first_row)
        move_cursor(row - 1, host::last_column);
}

// The text area scrolls under a cursor on its last row.
void line_feed(Row row, Column column) {
    // Rows below the text area do not scroll: a cursor placed there moves on down, with no lower
    // limit.
    if (row == host::last_text_row)
        screen::scroll_text_rows();
    else
        move_cursor(row + 1, column);
}

// A character in the last column is followed by a carriage return and a line feed.
void put_printable(Row row, Column column, int character) {
    screen::fill_cell(row, column, character, current_attribute());
    if (column == host::last_column) {
        // Needed as well as line_feed's own move: on the last text row line_feed only scrolls and
        // leaves the column alone.
        move_cursor(row, host::first_column);
        line_feed(row, host::first_column);
    } else {
        move_cursor(row, column + 1);
    }
}

} // namespace

int UIPutc(int character) {
    const Row row = hardware.row;
    const Column column = hardware.column;
    switch (character) {
    case '\b':
        backspace(row, column);
        break;
    case '\n':
        line_feed(row, column);
        break;
    case '\r':
        move_cursor(row, host::first_column);
        break;
    default:
        put_printable(row, column, character);
    }
    return character;
}

namespace {

struct BoxPieces {
    int top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
constexpr BoxPieces single_box{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
constexpr BoxPieces double_box{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

// A box of two rows or two columns has no edges on that side.
void draw_box(Area box, const BoxPieces& p, int attribute) {
    const auto [top, left, bottom, right] = box;
    // For a box one row high the lower pieces, drawn last, overwrite the upper ones.
    screen::fill_cell(top, left, p.top_left, attribute);
    screen::fill({top, left + 1, top, right - 1}, p.horizontal, attribute);
    screen::fill_cell(top, right, p.top_right, attribute);
    screen::fill({top + 1, left, bottom - 1, left}, p.vertical, attribute);
    screen::fill({top + 1, right, bottom - 1, right}, p.vertical, attribute);
    screen::fill_cell(bottom, left, p.bottom_left, attribute);
    screen::fill({bottom, left + 1, bottom, right - 1}, p.horizontal, attribute);
    screen::fill_cell(bottom, right, p.bottom_right, attribute);
}

const BoxPieces& box_pieces(int single_line) {
    return single_line != 0 ? single_box : double_box;
}

// Style 2 is a face without a border.
void draw_window(Area area, int attribute, int box) {
    screen::fill(area, ' ', attribute);
    // Only the low two bits count: 0 draws a double border, 1 and 3 a single one, and 6 (6 & 3 =
    // 2) has none.
    const int style = box & 3;
    if (style != 2) draw_box(area, box_pieces(style), attribute);
}

} // namespace

void UIDrawBox(int top, int left, int bottom, int right, int single_line, int attribute) {
    draw_box(screen::area_of(top, left, bottom, right), box_pieces(single_line), attribute);
}

int UIIsColor() {
    const int mode = screen::video_mode();
    // BIOS modes 0 and 2 are the grey text modes and 7 the monochrome one; other numbers count as
    // colour.
    return mode == 0 || mode == 2 || mode == 7 ? 0 : 1;
}

void UIWinDraw(int top, int left, int bottom, int right, int attribute, int box) {
    draw_window(screen::area_of(top, left, bottom, right), attribute, box);
}

namespace {

// The window and the buffer for the cells under it; an exhausted heap ends
// the program, as no caller has a way to go on without its window.
UIWindowPtr allocate_window(Area area) {
    // Negative sizes count as 0, since a cast to size_t would make them huge. Each cell takes two
    // bytes, character and attribute: 3 rows of 10 need 60.
    const auto height = static_cast<std::size_t>(std::max(area.height(), 0));
    const auto width = static_cast<std::size_t>(std::max(area.width(), 0));
    try {
        if (fail_allocations) throw std::bad_alloc();
        auto window = std::make_unique<UIWindow>();
        window->save_buffer.resize(height * width * 2);
        return window;
    } catch (const std::bad_alloc&) {
        static constexpr char message[] = "Not enough memory to open window\n";
        if (window_failure_report)
            window_failure_report(message);
        else
            std::fputs(message, stdout);
        std::exit(1);
    }
}

} // namespace

UIWindowPtr UIWinOpen(int top, int left, int bottom, int right, int attribute, int box) {
    const Area area = screen::area_of(top, left, bottom, right);
    UIWindowPtr window = allocate_window(area);
    window->top = top;
    window->left = left;
    window->bottom = bottom;
    window->right = right;
    window->attr = attribute;
    // An attribute of 0 still saves the cells and hides the cursor but paints nothing, and the
    // window's box stays 0.
    if (attribute != 0) window->box = box;
    screen::save(area, window->save_buffer.data());
    if (attribute != 0) draw_window(area, attribute, box);
    // Read before the cursor is hidden and moved, since UIWinClose goes back to these values.
    window->cursor_row = UICursorRow();
    window->cursor_column = UICursorColumn();
    window->cursor_was_on = UIIsCursorOn();
    if (window->cursor_was_on) UICursorOff();
    move_cursor(area.top, area.left);
    return window;
}

UIWindowPtr UIWinClose(UIWindowPtr window) {
    if (!window) return nullptr;
    // The rectangle must still be the one that was saved: the buffer is laid out by its full
    // width, including any columns off the screen.
    screen::restore(screen::area_of(window->top, window->left, window->bottom, window->right),
                    window->save_buffer.data());
    move_cursor(Row{window->cursor_row}, Column{window->cursor_column});
    // Shows the shape remembered now, so a UICursorSet made while the window was open stays in
    // force.
    if (window->cursor_was_on) UICursorOn();
    return nullptr;
}

namespace screen {

void put_run(std::span<const std::uint8_t> text) {
    const int attribute = current_attribute();
    while (!text.empty()) {
        const Column column = hardware.column;
        // From column 78, five characters find room for 80 - 78 + 1 = 3, and the other 2 go on the
        // next row, leaving the cursor at column 3.
        const auto room = static_cast<std::size_t>(host::last_column - column + 1);
        const auto count = std::min(text.size(), room);
        write_cells(hardware.row, column, text.first(count), attribute);
        text = text.subspan(count);
        hardware.column = column + static_cast<int>(count);
        // What UIPutc does after the last column: a carriage return and a line feed.
        if (hardware.column > host::last_column) {
            hardware.column = host::first_column;
            line_feed(hardware.row, host::first_column);
        }
    }
}

host::Cursor cursor() {
    return {host::clamp_to_screen(hardware.row).value, host::clamp_to_screen(hardware.column).value,
            UIIsCursorOn() != 0};
}

void fail_window_allocations(bool fail) {
    fail_allocations = fail;
}

void set_window_failure_report(WindowFailureReport report) {
    window_failure_report = report;
}

} // namespace screen
