#pragma once
// What an inherited descriptor leads to, for choosing the caller's channel.
#include <array>
#include <string_view>

namespace host {

enum class FdKind {
    terminal,
    pipe,
    socket,
    character_device, // /dev/null and other devices that are not terminals
    regular_file,
    other, // a directory or a block device
    closed,
};

// Never changes the descriptor; a negative fd is closed.
FdKind fd_kind(int fd);

// Points each of descriptors 0, 1 and 2 that is closed at /dev/null, so no
// file opened later takes its number and receives the caller's bytes or the
// door's complaints. Gives which of them were closed.
std::array<bool, 3> occupy_closed_standard_descriptors();

// On a TCP socket, small writes leave at once instead of waiting for the
// peer's delayed acknowledgement of the last one; the door writes whole
// screens itself. Anything else is left as it is.
void send_without_delay(int fd);

// A short word for log lines: "terminal", "pipe", "socket", ...
std::string_view fd_kind_name(FdKind kind);

} // namespace host
