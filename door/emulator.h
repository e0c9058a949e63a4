#pragma once
// The local ANSI emulator's own controls, beside the entry points in door.h.

namespace door {

// Back to the start state: no sequence pending, saved cursor at (1, 1).
void reset_emulator();

} // namespace door
