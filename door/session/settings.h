#pragma once
// The configuration file's optional settings, lines 7 on: NAME=VALUE, one
// per line, blanks around "=" allowed, ";" starting a comment line. The door
// knows its own names; the application declares its own (door/orb.h).
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace door {

// Reads the settings lines of stream, the first being line first_line of
// file_name. Returns the start-up message of the first line that names no
// known setting, holds a value its check refuses, repeats a name or is not a
// setting at all; nullopt when every line is sound.
std::optional<std::string> read_settings(std::FILE* stream, int first_line,
                                         std::string_view file_name);

struct LineFacts;
// The start-up message for a configuration line holding a NUL or a lone
// carriage return (line line of file), or nullopt.
std::optional<std::string> damage_in(const LineFacts& facts, int line, std::string_view file);

// Forgets the values read and the application's declarations (for tests).
void clear_settings();

} // namespace door
