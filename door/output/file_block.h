#pragma once
// A screen file's block made into what the caller's terminal takes.
#include <cstdint>
#include <span>

namespace door {

// The block with its carriage returns dropped and a carriage return after
// every line feed, up to the first Ctrl-Z (`ended` says one cut the block
// short). Made in place in raw where that keeps its length, as for CR LF
// lines, else in a buffer of the library's own, valid until the next call.
// Each carriage return of it follows a line feed.
struct FileBlock {
    std::span<const std::uint8_t> caller;
    bool ended = false;
};
FileBlock prepare_file_block(std::span<std::uint8_t> raw);

} // namespace door
