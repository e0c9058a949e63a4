/*
 * Keeps a text-mode cursor and builds teletype output, boxes and pop-up windows on the cell
 * operations. UIPutc and put_run write at the cursor in the colours of UIFore and UIBack and then
 * move it, wrapping after column 80 and scrolling on the last text row. A window saves the cells
 * under it before it is drawn and puts them back on closing, so overlapping windows have to be
 * closed in reverse order of opening.
 */
#include "screen/lowlevel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

int UIFore = 7;
int UIBack = 0;
int cursor_start_line = -1;
int cursor_end_line = -1;

namespace {

constexpr int hidden_start_line = 0x20;
constexpr int text_bottom_row = host::text_rows;

// The console's cursor; it starts with the shape the BIOS reports for
// colour text mode.
struct CursorState {
    int row = 1, column = 1;
    int start_line = 6, end_line = 7;
};
CursorState hardware;

bool fail_allocations = false;
screen::WindowFailureReport window_failure_report = nullptr;

// Works only while both values are still -1, so a second UICursorOff cannot replace the remembered
// visible shape with the hidden one.
void save_cursor_shape() {
    if (cursor_start_line != -1 || cursor_end_line != -1) return;
    cursor_start_line = hardware.start_line;
    cursor_end_line = hardware.end_line;
}

void set_shape(int start_line, int end_line) {
    hardware.start_line = start_line;
    hardware.end_line = end_line;
}

} // namespace

void UICursorOff() {
    save_cursor_shape();
    set_shape(hidden_start_line, 0);
}

void UICursorOn() {
    save_cursor_shape();
    set_shape(cursor_start_line, cursor_end_line);
}

// Also switches the cursor on, unless start_line is 20h or more, which counts as hidden.
void UICursorSet(int start_line, int end_line) {
    cursor_start_line = start_line;
    cursor_end_line = end_line;
    UICursorOn();
}

void UICursorMove(int row, int column) {
    hardware.row = row;
    hardware.column = column;
}

int UICursorRow() {
    return hardware.row;
}
int UICursorColumn() {
    return hardware.column;
}
int UIIsCursorOn() {
    return hardware.start_line < hidden_start_line ? 1 : 0;
}

// Half the length is rounded down: around column 40, five characters fill 38-42 and four fill
// 38-41, reaching one place further to the left than to the right.
void UICenter(int row, int centre_column, const char* text) {
    if (text == nullptr) return;
    const auto half = static_cast<int>(std::strlen(text) / 2);
    UIOutStr(row, centre_column - half, text);
}

namespace {

// Only moves; the character stays in its cell. Row 5, column 1 goes to row 4, column 80, and row
// 1, column 1 stays put.
void backspace(int row, int column) {
    if (column > 1)
        UICursorMove(row, column - 1);
    else if (row > 1)
        UICursorMove(row - 1, 80);
}

void line_feed(int row, int column) {
    // Only this exact row scrolls: a cursor placed below the text area just moves down.
    if (row == text_bottom_row)
        screen::scroll_text_rows();
    else
        UICursorMove(row + 1, column);
}

} // namespace

int UIPutc(int character) {
    const int row = UICursorRow();
    const int column = UICursorColumn();
    switch (character) {
    case '\b':
        backspace(row, column);
        break;
    case '\n':
        line_feed(row, column);
        break;
    case '\r':
        UICursorMove(row, 1);
        break;
    default:
        UIFillOne(row, column, character, UIBack * 16 + UIFore);
        // The wrap comes at once, not with the next character, so filling column 80 of the last
        // text row scrolls straight away.
        if (column == 80) {
            UIPutc('\r');
            UIPutc('\n');
        } else {
            UICursorMove(row, column + 1);
        }
    }
    return character;
}

namespace {

struct BoxPieces {
    int top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
constexpr BoxPieces single_box{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
constexpr BoxPieces double_box{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

} // namespace

void UIDrawBox(int top, int left, int bottom, int right, int single_line, int attribute) {
    const BoxPieces& p = single_line != 0 ? single_box : double_box;
    UIFillOne(top, left, p.top_left, attribute);
    UIFill(top, left + 1, top, right - 1, p.horizontal, attribute);
    UIFillOne(top, right, p.top_right, attribute);
    UIFill(top + 1, left, bottom - 1, left, p.vertical, attribute);
    UIFill(top + 1, right, bottom - 1, right, p.vertical, attribute);
    UIFillOne(bottom, left, p.bottom_left, attribute);
    UIFill(bottom, left + 1, bottom, right - 1, p.horizontal, attribute);
    UIFillOne(bottom, right, p.bottom_right, attribute);
}

int UIIsColor() {
    const int mode = screen::video_mode();
    return mode == 0 || mode == 2 || mode == 7 ? 0 : 1;
}

void UIWinDraw(int top, int left, int bottom, int right, int attribute, int box) {
    UIFill(top, left, bottom, right, ' ', attribute);
    // The low two bits choose the border: 0 is double, 1 and 3 are single, 2 is none.
    const int style = box & 3;
    if (style != 2) UIDrawBox(top, left, bottom, right, style, attribute);
}

namespace {

// The window and the buffer for the cells under it; an exhausted heap ends
// the program, as no caller has a way to go on without its window.
UIWindowPtr allocate_window(int top, int left, int bottom, int right) {
    // An upside-down area counts as empty; its negative height would otherwise become a huge
    // size_t.
    const auto height = static_cast<std::size_t>(std::max(bottom - top + 1, 0));
    const auto width = static_cast<std::size_t>(std::max(right - left + 1, 0));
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
    UIWindowPtr window = allocate_window(top, left, bottom, right);
    window->top = top;
    window->left = left;
    window->bottom = bottom;
    window->right = right;
    window->attr = attribute;
    if (attribute != 0) window->box = box;
    // Must come before the drawing, or closing would bring back the window's own face.
    UISave(top, left, bottom, right, window->save_buffer.data());
    if (attribute != 0) UIWinDraw(top, left, bottom, right, attribute, box);
    window->cursor_row = UICursorRow();
    window->cursor_column = UICursorColumn();
    // A window opened over another finds the cursor off, unless it was switched on in between, so
    // closing it leaves the cursor off for the one below.
    window->cursor_was_on = UIIsCursorOn();
    if (window->cursor_was_on) UICursorOff();
    UICursorMove(top, left);
    return window;
}

UIWindowPtr UIWinClose(UIWindowPtr window) {
    if (!window) return nullptr;
    UIRestore(window->top, window->left, window->bottom, window->right, window->save_buffer.data());
    UICursorMove(window->cursor_row, window->cursor_column);
    if (window->cursor_was_on) UICursorOn();
    return nullptr;
}

namespace screen {

void put_run(std::span<const std::uint8_t> text) {
    const int attribute = UIBack * 16 + UIFore;
    int& row = hardware.row;
    int& column = hardware.column;
    while (!text.empty()) {
        // From column 75, ten characters split into 81 - 75 = 6 here and 4 on the next row, ending
        // at column 5. A column above 81 would turn the room into a huge count, hence the need to
        // start on columns 1-80.
        const auto count = std::min(text.size(), static_cast<std::size_t>(81 - column));
        write_cells(row, column, text.first(count), attribute);
        text = text.subspan(count);
        column += static_cast<int>(count);
        if (column <= 80) continue;
        // What UIPutc does after column 80: a carriage return and a line feed.
        column = 1;
        if (row == text_bottom_row)
            scroll_text_rows();
        else
            ++row;
    }
}

host::Cursor cursor() {
    // Only this copy is clamped; the kept position may lie off the screen, and row 0 is shown as
    // row 1.
    return {std::clamp(hardware.row, 1, host::screen_rows),
            std::clamp(hardware.column, 1, host::screen_columns), UIIsCursorOn() != 0};
}

void fail_window_allocations(bool fail) {
    fail_allocations = fail;
}

void set_window_failure_report(WindowFailureReport report) {
    window_failure_report = report;
}

} // namespace screen
