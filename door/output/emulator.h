#pragma once
// The local ANSI emulator: the sysop's screen as the caller's ANSI bytes
// would draw it.

#include <cstdint>
#include <span>

extern int crow, ccol;
void LocalPutch(int character);
void LocalPuts(const char* text);
void LocalSetColor(int foreground, int background);
// Reads one parameter starting at buffer position; returns the position after it.
int ParseNumber(int position, int* value);

namespace door {

// LocalPutch for each byte of text, in order, drawing runs of plain text at once.
void local_write(std::span<const std::uint8_t> text);
// local_write of a screen file's caller copy (see prepare_file_block)
// without its carriage returns, each of which follows a line feed.
void local_write_file(std::span<const std::uint8_t> caller_copy);

// Back to the start state: no sequence pending, saved cursor at (1, 1).
void reset_emulator();

} // namespace door
