#pragma once
// The caller's character set, decided once at start-up: as the command line
// says, or for an ANSI caller by asking the terminal how far one character
// that is two bytes in UTF-8 moves its cursor.
#include <string>

#include "door/cmdline.h"

namespace door {

// Sets the caller's character set (door/charset.h) and returns how it was
// decided, for the session log. Runs once the caller's port is open; keys
// the caller types meanwhile stay waiting, in order.
std::string settle_caller_charset(CharsetOption option);

} // namespace door
