/*
 * Records the cursor and colours, and later replays a saved copy of the screen cell by cell
 * through the door's output calls. One replay restores colours and cursor position; the other
 * sends characters only and stops at the marked cell, since it has no cursor positioning to rely
 * on.
 */
#include "door/console/repaint.h"

#include <cstddef>

#include "door/orb.h"
#include "screen/teletype.h"

namespace door {
namespace {

using host::text_rows;
// Row 23 stops two cells short: a full last row would wrap and scroll.
constexpr int last_row_cells = host::screen_columns - 2;

int cells_in_row(int row) {
    return row == text_rows ? last_row_cells : host::screen_columns;
}

std::size_t offset(int row, int column) {
    return host::cell_offset(host::Row{row}, host::Column{column});
}

} // namespace

ScreenMark mark_screen() {
    return {UICursorColumn(), UICursorRow(), OrbGetForeground(), OrbGetBackground()};
}

void repaint_screen(const SavedScreen& cells, const ScreenMark& mark) {
    OrbClrScr();
    int last_attribute = 0;
    // No newline is sent between rows: 80 cells fill a row and the cursor wraps by itself.
    for (int row = 1; row <= text_rows; ++row) {
        for (int column = 1; column <= cells_in_row(row); ++column) {
            const std::size_t at = offset(row, column);
            const int attribute = cells[at + 1];
            if (OrbAnsiColor != 0 && attribute != last_attribute) {
                char sgr[16];
                OrbPuts(ibmtoansi(attribute, sgr));
                last_attribute = attribute;
            }
            OrbPutch(cells[at]);
        }
    }
    OrbSetColor(mark.foreground, mark.background);
    // Row 23 ended at column 78, so this blank lands on column 79 and cannot wrap.
    OrbPuts(" \b");
    OrbGotoXY(mark.column, mark.row);
}

void repaint_text(const SavedScreen& cells, const ScreenMark& mark) {
    OrbClrScr();
    for (int row = 1; row <= text_rows; ++row) {
        for (int column = 1; column <= cells_in_row(row); ++column) {
            OrbPutch(cells[offset(row, column)]);
            // Tested after the character is sent: a mark at column 5 of row 3 stops after 2 * 80 +
            // 5 = 165 characters.
            if (row == mark.row && column == mark.column) {
                OrbPuts("\b \b");
                return;
            }
        }
    }
    // The mark lay in the two cells that row 23 leaves out.
    OrbPuts("\b \b");
}

} // namespace door
