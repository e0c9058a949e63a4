#pragma once
// What an inherited descriptor leads to, for choosing the caller's channel.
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

// A short word for log lines: "terminal", "pipe", "socket", ...
std::string_view fd_kind_name(FdKind kind);

} // namespace host
