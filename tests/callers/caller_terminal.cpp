/*
 * Runs a libvterm terminal in memory and turns its state into plain values a test can compare.
 * Bytes enter through receive, and answers they provoke are gathered by on_output until
 * take_replies empties the store. The readers ask libvterm afresh at each call, turning rows and
 * columns counted from 1 into its count from 0.
 */
#include "callers/caller_terminal.h"

#include <vterm.h>

#include <utility>

#include "host/cp437.h"

namespace callers_test {

void CallerTerminal::Deleter::operator()(VTerm* vt) const {
    vterm_free(vt);
}

CallerTerminal::CallerTerminal(bool utf8, int rows, int columns)
    : vt_(vterm_new(rows, columns)), columns_(columns) {
    vterm_set_utf8(vt_.get(), utf8 ? 1 : 0);
    // libvterm keeps this pointer while vt_ lives, so the object must stay at one address.
    vterm_output_set_callback(vt_.get(), &CallerTerminal::on_output, this);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
}

CallerTerminal::~CallerTerminal() = default;

void CallerTerminal::on_output(const char* bytes, std::size_t length, void* self) {
    static_cast<CallerTerminal*>(self)->replies_.append(bytes, length);
}

void CallerTerminal::use_light_default_colours() {
    VTermColor black{}, white{};
    vterm_color_rgb(&black, 0, 0, 0);
    vterm_color_rgb(&white, 255, 255, 255);
    vterm_state_set_default_colors(vterm_obtain_state(vt_.get()), &black, &white);
    // The hard reset erases the screen in the new defaults, so text received before this call is
    // lost.
    vterm_screen_reset(screen_, 1);
}

void CallerTerminal::receive(std::string_view bytes) {
    vterm_input_write(vt_.get(), bytes.data(), bytes.size());
}

std::string CallerTerminal::take_replies() {
    return std::exchange(replies_, {});
}

std::string CallerTerminal::row(int row) const {
    std::string text;
    for (int column = 0; column < columns_; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
        if (cell.width == 0) continue; // the right half of a wide character
        // A cell never written holds 0 and reads as a blank: "A" in column 1 and "B" in column 3
        // give "A B". Combining marks are left out.
        host::append_utf8(text, cell.chars[0] != 0 ? cell.chars[0] : U' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

int CallerTerminal::cursor_row() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &position);
    return position.row + 1;
}

int CallerTerminal::cursor_column() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &position);
    return position.col + 1;
}

namespace {

int palette_index(const VTermColor& colour, bool default_colour) {
    // A direct RGB colour gives -1 too, as it has no palette index.
    if (default_colour || !VTERM_COLOR_IS_INDEXED(&colour)) return -1;
    return colour.indexed.idx;
}

} // namespace

int CallerTerminal::background(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return palette_index(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
}

int CallerTerminal::foreground(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return palette_index(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
}

} // namespace callers_test
