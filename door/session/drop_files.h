#pragma once
// The drop-file readers: each fills the session record or ends the program.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

void ReadDoorSys();
void ReadPCBoard();
void ReadSFDoors();
void ReadDorInfo();
void ReadCallInfo();
void ReadTriBBS();
void ReadChainTxt();
void ReadDoor32Sys();
// Removes the blanks (only 0x20) at both ends of text, in place.
void TrimSpaces(char* text);

namespace door {
// DOOR32.SYS's connection lines, for choosing the caller's channel.
struct Door32Transport {
    std::int32_t comm_type = 0; // 0 local or standard input/output, 1 serial, 2 telnet socket
    std::int32_t handle = -1;   // descriptor number; -1 or 0 for none
    std::string package;        // the BBS package's name and version
};
// Empty until ReadDoor32Sys has read a whole file.
const std::optional<Door32Transport>& door32_transport();

// The full name of the drop file the reader last read.
const std::string& drop_file_name();

// A name as the booth files keep it loses its control characters, so one
// that holds any could pass for another caller's.
bool is_clean_name(std::string_view name);
// The start-up message for a drop file's caller name that is not clean or
// whose line held a NUL or a lone carriage return; nullopt for a sound one.
std::optional<std::string> caller_name_problem();

// The command line's --dropfile: a directory stands in for the drop-file
// directory, a file is the drop file itself whatever its name. Empty: none.
void set_dropfile_override(std::string_view path);
} // namespace door
