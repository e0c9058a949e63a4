/*
 * Holds the program's one current console, headless until another is installed, and the test
 * console's frame copy and key queue.
 */
#include "host/console.h"

#include <algorithm>

namespace host {
namespace {
HeadlessConsole headless;
Console* installed = nullptr;
} // namespace

Console& console() {
    return installed ? *installed : headless;
}

void set_console(Console* replacement) {
    // Only the pointer is kept, so the console must outlive its installation.
    installed = replacement;
}

void FakeConsole::present(ScreenCells cells, Cursor cursor) {
    ++presents;
    std::copy(cells.begin(), cells.end(), last_frame);
    last_cursor = cursor;
}

int FakeConsole::read_key() {
    if (keys.empty()) return 0;
    int key = keys.front();
    keys.pop_front();
    return key;
}

} // namespace host
