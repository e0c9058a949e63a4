#pragma once
// Console output inside the library.
#include <cstdint>
#include <span>

namespace door {
// OrbPutch for each byte of text, in order, handed down as one block.
void put_text(std::span<const std::uint8_t> text);
// The same, with the caller's copy already made: caller_copy is text with a
// carriage return after every line feed.
void put_text(std::span<const std::uint8_t> text, std::span<const std::uint8_t> caller_copy);
// A block of a screen file as the local screen takes it (carriage returns
// dropped: the line feed brings its own) and as the caller's terminal takes
// it (that, with a carriage return after every line feed), made in one
// pass. A Ctrl-Z ends the file: `ended` says one cut the block short. Both
// views stay valid until the next call.
struct FileBlock {
    std::span<const std::uint8_t> local;
    std::span<const std::uint8_t> caller;
    bool ended = false;
};
FileBlock prepare_file_block(std::span<const std::uint8_t> raw);
// The door is about to wait: what it sends next is a new run of output.
void output_rests();
} // namespace door
