#pragma once
// Console output inside the library.
#include <cstdint>
#include <span>

namespace door {
// OrbPutch for each byte of text, in order, handed down as one block.
void put_text(std::span<const std::uint8_t> text);
// A screen file's block as prepare_file_block makes it, or a part of one
// that parts no line feed from its carriage return: the local screen draws
// it without the returns.
void put_file_text(std::span<const std::uint8_t> caller_copy);
// The door is about to wait: what it sends next is a new run of output.
void output_rests();
} // namespace door
