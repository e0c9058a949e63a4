#pragma once
// Which channel the caller is on: the command line, then DOOR32.SYS's
// connection lines, then the drop file's port and rate.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/session/cmdline.h"
#include "door/session/drop_files.h"
#include "host/fdkind.h"

namespace door {

enum class ChannelKind { local, stdio, socket, serial };

struct Channel {
    ChannelKind kind = ChannelKind::local;
    int socket_fd = -1;
    std::string device;  // with serial
    bool telnet = false; // with socket: telnet is spoken on it
    std::string reason;  // for the door's log line
    bool operator==(const Channel&) const = default;
};

// What the choice looks at beside the command line.
struct ChannelFacts {
    std::int32_t rate = 0; // OrbBaudRate
    int port = 0;          // OrbSerialPort
    std::optional<Door32Transport> door32;
    std::string serial_device; // configuration line 6; empty: none
    host::FdKind stdin_kind = host::FdKind::closed;
    host::FdKind stdout_kind = host::FdKind::closed;
    // The descriptor --socket names, else DOOR32.SYS's handle.
    host::FdKind handle_kind = host::FdKind::closed;
};

// Pure.
Channel choose_channel(const CommandLine& line, const ChannelFacts& facts);

// The facts of this process: the session record, door32_transport() and
// the descriptors as they are now.
ChannelFacts current_channel_facts(const CommandLine& line, std::string_view serial_device);

} // namespace door
