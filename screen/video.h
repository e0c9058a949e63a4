#pragma once
// The local screen: 25 rows of 80 two-byte cells (character in code page
// 437, attribute), rows and columns counted from 1, rectangles given as
// top, left, bottom, right, inclusive. The cell array is the screen's only
// copy; the sysop's console shows it when the door is about to wait.
#include <cstdint>
#include <span>

#include "host/console.h"
#include "host/geometry.h"

extern int UIDirect;              // 1: plain stores; 0: stores synchronised with the retrace
extern unsigned int UIDisplaySeg; // B800h colour, B000h monochrome
extern unsigned int UIDisplayOff; // offset of row 1, column 1

void UIInitialize();
void UIFill(int top, int left, int bottom, int right, int character, int attribute);
void UIFillOne(int row, int column, int character, int attribute);
void UISave(int top, int left, int bottom, int right, unsigned char* buffer);
void UIRestore(int top, int left, int bottom, int right, const unsigned char* buffer);
void UIMove(int top, int left, int bottom, int right, int destination_row, int destination_column);
void UIOutStr(int row, int column, const char* text);

namespace screen {

// What the video adapter answers at start-up, and what is chosen from it.
struct AdapterAnswers {
    int mode;         // current video mode
    bool ega_present; // EGA or VGA answered the information call
};
struct VideoChoice {
    int set_mode;         // mode to switch to, or -1 to keep the current one
    unsigned int segment; // B800h or B000h
    int direct;           // value for UIDirect
};
VideoChoice choose_video(AdapterAnswers answers);

// A rectangle of cells, inclusive; it holds none when top > bottom or
// left > right, and may reach off the screen.
struct Area {
    host::Row top;
    host::Column left;
    host::Row bottom;
    host::Column right;

    int height() const { return bottom - top + 1; }
    int width() const { return right - left + 1; }
    bool empty() const { return height() <= 0 || width() <= 0; }
};
constexpr Area area_of(int top, int left, int bottom, int right) {
    return {host::Row{top}, host::Column{left}, host::Row{bottom}, host::Column{right}};
}

// The typed forms of the UI procedures above; each touches only the cells
// of its area that lie on the screen.
void fill(Area area, int character, int attribute);
void fill_cell(host::Row row, host::Column column, int character, int attribute);
void save(Area area, unsigned char* buffer);
void restore(Area area, const unsigned char* buffer);
// Characters to consecutive cells (a long text runs on into the next row),
// attributes kept.
void write_characters(host::Row row, host::Column column, const char* text);

// The cell array itself, for the console and for tests, row by row from
// row 1; it stays in that order until the text area next scrolls.
std::span<std::uint8_t, host::screen_bytes> video_memory();
// Rows 2-23 up by one, row 23 blank in light grey on black (07h).
void scroll_text_rows();
// Characters from (row, column) on with one attribute, up to column 80.
void write_cells(host::Row row, host::Column column, std::span<const std::uint8_t> characters,
                 int attribute);
// The video mode in force (3 on this platform unless a test says otherwise).
int video_mode();
void set_video_mode(int mode);

} // namespace screen
