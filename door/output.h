#pragma once
// Console output inside the library.
#include <cstdint>
#include <span>

namespace door {
// OrbPutch for each byte of text, in order, handed down as one block.
void put_text(std::span<const std::uint8_t> text);
} // namespace door
