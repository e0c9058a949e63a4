#pragma once
// The Linux comm driver, which opens the channel chosen at start-up: the
// standard-I/O back-end, a socket through it, or a serial line.
#include <string_view>

#include "door/session/channel_choice.h"

namespace door {

// The configuration file's sixth line: empty for standard input and output,
// otherwise the path of a serial device with a modem. Until the caller's
// channel is chosen, the driver opens what this names.
void set_comm_channel(std::string_view channel);

// The channel chosen at start-up; the driver opens it and nothing else.
void set_caller_channel(const Channel& channel);

// Installs the driver that follows the chosen channel, unless a driver is
// installed already.
void use_system_comm_driver();

} // namespace door
