/*
 * Turns the cell memory of the 80 by 25 screen into text and single cell values. Each lookup goes
 * through one offset calculation that takes rows and columns counted from 1.
 */
#include "support/screen_text.h"

#include "screen/video.h"

namespace testing_support {
namespace {
// A cell is two bytes, character then attribute, so a row is 160. Row 2, column 3 gives 160 + 4 =
// 164.
std::size_t offset(int row, int column) {
    return static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2);
}
} // namespace

std::string screen_row(int row) {
    auto cells = screen::video_memory();
    std::string text;
    for (int column = 1; column <= 80; ++column)
        text.push_back(static_cast<char>(cells[offset(row, column)]));
    return text;
}

std::string screen_row_trimmed(int row) {
    std::string text = screen_row(row);
    // For a blank row the search gives npos, and npos + 1 is 0, so everything is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string screen_text() {
    std::string text;
    for (int row = 1; row <= 25; ++row) {
        if (row > 1) text.push_back('\n');
        text += screen_row_trimmed(row);
    }
    return text;
}

std::uint8_t cell_char(int row, int column) {
    return screen::video_memory()[offset(row, column)];
}
std::uint8_t cell_attr(int row, int column) {
    return screen::video_memory()[offset(row, column) + 1];
}

} // namespace testing_support
