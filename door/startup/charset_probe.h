#pragma once
// The caller's character set, decided once at start-up: as the command line
// says, or for an ANSI caller by asking the terminal how far one character
// that is two bytes in UTF-8 moves its cursor.
#include <string>

#include "door/session/cmdline.h"

namespace door {

// Sets the caller's character set (door/comm/charset.h) and returns how it was
// decided, for the session log. Runs once the caller's port is open; keys
// the caller types meanwhile stay waiting, in order.
std::string settle_caller_charset(CharsetOption option);

// Answers to the probe that come after its wait reach it through the
// caller's key decoder (take_cursor_report); when they show a UTF-8
// terminal the caller's character set changes then, and the session log
// says so.

// No answers to a probe are awaited any more: the caller's line has closed.
void forget_probe_answers();

} // namespace door
