#pragma once
// Putting the caller's screen back after the sysop's shell or a chat: both
// keep a copy of the local screen and the cursor and colours of the moment
// they took it, and repaint both screens from it when they end.
#include <array>

#include "host/geometry.h"

namespace door {

// The whole local screen: 25 rows of 80 cells, character then attribute.
using SavedScreen = std::array<unsigned char, host::screen_bytes>;

struct ScreenMark {
    int column = 1, row = 1;
    int foreground = 7, background = 0;
};
// The local cursor and colours as they are now.
ScreenMark mark_screen();

// Clears both screens and sends rows 1-23 of the copy to them, then puts the
// colours and the cursor back where the mark says (with ANSI only).
void repaint_screen(const SavedScreen& cells, const ScreenMark& mark);

// Without ANSI: clears both screens and sends the copy's characters up to
// and including the cell under the mark's cursor, which is then erased and
// the cursor left on it.
void repaint_text(const SavedScreen& cells, const ScreenMark& mark);

} // namespace door
