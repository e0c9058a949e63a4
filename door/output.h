#pragma once
// Console output inside the library.
#include <cstdint>
#include <span>

namespace door {
// OrbPutch for each byte of text, in order, handed down as one block.
void put_text(std::span<const std::uint8_t> text);
// The door is about to wait: what it sends next is a new run of output.
void output_rests();
} // namespace door
