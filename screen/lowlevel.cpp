// STUB: to be replaced.
#include "screen/lowlevel.h"

int UIFore = 7;
int UIBack = 0;
int cursor_start_line = -1;
int cursor_end_line = -1;

void UICursorOff() {}
void UICursorOn() {}
void UICursorSet(int, int) {}
void UICursorMove(int, int) {}
int UICursorRow() { return 1; }
int UICursorColumn() { return 1; }
int UIIsCursorOn() { return 1; }
void UICenter(int, int, const char*) {}
int UIPutc(int c) { return c; }
void UIDrawBox(int, int, int, int, int, int) {}
int UIIsColor() { return 1; }
void UIWinDraw(int, int, int, int, int, int) {}
UIWindowPtr UIWinOpen(int, int, int, int, int, int) { return nullptr; }
UIWindowPtr UIWinClose(UIWindowPtr) { return nullptr; }
namespace screen {
host::Cursor cursor() { return {}; }
} // namespace screen
