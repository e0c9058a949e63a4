#pragma once
// Cursor, teletype output on rows 1-23, boxes and pop-up windows on top of
// the cell operations.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "screen/video.h"

extern int UIFore; // current foreground 0-15 for UIPutc
extern int UIBack; // current background 0-15: colour in bits 0-2, blink in bit 3
extern int cursor_start_line;
extern int cursor_end_line;

struct UIWindow {
    int top = 0, left = 0, bottom = 0, right = 0;
    int attr = 0; // 0: the window is not drawn
    int box = 0;  // border style, only when attr is non-zero
    std::vector<unsigned char> save_buffer;
    int cursor_row = 1, cursor_column = 1;
    int cursor_was_on = 0;
};
using UIWindowPtr = std::unique_ptr<UIWindow>;

void UICursorOff();
void UICursorOn();
void UICursorSet(int start_line, int end_line);
void UICursorMove(int row, int column);
int UICursorRow();
int UICursorColumn();
int UIIsCursorOn();
void UICenter(int row, int centre_column, const char* text);
int UIPutc(int character);
void UIDrawBox(int top, int left, int bottom, int right, int single_line, int attribute);
int UIIsColor();
void UIWinDraw(int top, int left, int bottom, int right, int attribute, int box);
// The border style is used only when the attribute is non-zero.
UIWindowPtr UIWinOpen(int top, int left, int bottom, int right, int attribute, int box = 0);
// Puts the window's screen back; returns null so the caller can clear its pointer.
UIWindowPtr UIWinClose(UIWindowPtr window);

namespace screen {
// UIPutc for each character of text, which holds no 8, 10 or 13, with the
// cursor on rows 1-23 and columns 1-80 to begin with.
void put_run(std::span<const std::uint8_t> text);
// The console cursor as the sysop's terminal should show it.
host::Cursor cursor();
// For tests: while set, opening a window meets an exhausted heap.
void fail_window_allocations(bool fail);
// Who tells of an exhausted heap before the program ends with code 1;
// nullptr (the default) writes the message to standard output.
using WindowFailureReport = void (*)(const char* message);
void set_window_failure_report(WindowFailureReport report);
} // namespace screen
