#pragma once
// The sysop's console: the cells (screen/video.h) and the cursor
// (screen/teletype.h) shown together, and the local keys.

// Brings the sysop's console up to date now (before the door waits).
void UIShow();
// The same, but at most every 40 ms of the clock (during long output).
void UIShowSoon();
// Never paints: a key that is waiting goes before the sysop's screen.
int UIKeyPressed();
// Shows the console, then waits for a key.
int UIGetKey();

namespace screen {

// True when the sysop's console was last brought up to date 40 ms or more
// ago (or never): long output and a busy key wait show it at that rate.
bool show_due();
// For tests: the console as at start, never shown.
void forget_shown();

} // namespace screen
