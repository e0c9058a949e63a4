#pragma once
// The local ANSI emulator's own controls, beside the entry points in door.h.

#include <cstdint>
#include <span>

namespace door {

// LocalPutch for each byte of text, in order, drawing runs of plain text at once.
void local_write(std::span<const std::uint8_t> text);

// Back to the start state: no sequence pending, saved cursor at (1, 1).
void reset_emulator();

} // namespace door
