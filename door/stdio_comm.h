#pragma once
// The caller on standard input and output, as BBS packages on Linux run a
// native door: the FOSSIL-like back-end (the operating system buffers and
// flow-controls), and the Linux comm driver that opens it or the serial
// line that the configuration names.
#include <cstddef>
#include <memory>
#include <string_view>

#include "door/comm_backend.h"
#include "host/clock.h"

namespace door {

// The direct back-end's per-byte budget, about two minutes: 2,160 ticks of
// the PC timer at 18.2 a second. A write that cannot go out within it reads
// as a lost carrier.
constexpr host::Millis transmit_budget{2160 * 10'000 / 182};
// Output is held back until the door waits, or until this much is waiting.
constexpr std::size_t output_buffer_size = 32 * 1024;

// The caller's channel on in_fd and out_fd (standard input and output in the
// door; a socket pair or pipes in tests). A terminal there is raw until the
// back-end is destroyed. Lowering DTR ends the connection.
std::unique_ptr<CommBackend> open_stdio_line(int in_fd, int out_fd);

// The configuration file's sixth line: empty for standard input and output,
// otherwise the path of a serial device with a modem.
void set_comm_channel(std::string_view channel);

// Installs the driver that follows the configured channel, unless a driver
// is installed already.
void use_system_comm_driver();

// True while the caller is on standard input and output and fd leads to the
// same file: the sysop's screen must not be drawn there.
bool caller_channel_uses(int fd);

} // namespace door
