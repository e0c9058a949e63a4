#pragma once
// The caller on standard input and output, as BBS packages on Linux run a
// native door: the FOSSIL-like back-end (the operating system buffers and
// flow-controls); a socket runs through it too.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "door/comm_backend.h"
#include "host/clock.h"

namespace door {

// The direct back-end's per-byte budget, about two minutes: 2,160 ticks of
// the PC timer at 18.2 a second. A write that cannot go out within it reads
// as a lost carrier.
constexpr host::Millis transmit_budget{2160 * 10'000 / 182};
// Output is held back until the door waits, or until this much is waiting.
constexpr std::size_t output_buffer_size = 64 * 1024;

// A protocol between the bytes on the wire and the door's own (telnet on a
// socket). What it sends of its own goes into wire, in order with the data.
class LineCodec {
  public:
    virtual ~LineCodec() = default;
    // What the codec offers as the connection opens.
    virtual void start(std::vector<std::uint8_t>& wire) = 0;
    // Received bytes: the door's data goes to data, answers to wire.
    virtual void decode(std::span<const std::uint8_t> received, std::vector<std::uint8_t>& data,
                        std::vector<std::uint8_t>& wire) = 0;
    // The door's data, framed for the wire.
    virtual void encode(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& wire) = 0;
};

// The caller's channel on in_fd and out_fd (standard input and output in the
// door; a socket pair or pipes in tests), through codec when there is one. A
// terminal there is raw until the back-end is destroyed. Lowering DTR ends
// the connection.
std::unique_ptr<CommBackend> open_stdio_line(int in_fd, int out_fd,
                                             std::unique_ptr<LineCodec> codec = nullptr);

// True while the caller is on standard input and output or a socket, and fd
// leads to the same file: the sysop's screen must not be drawn there.
bool caller_channel_uses(int fd);

} // namespace door
