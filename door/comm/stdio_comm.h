#pragma once
// The caller on standard input and output, as BBS packages on Linux run a
// native door: the FOSSIL-like back-end (the operating system buffers and
// flow-controls); a socket runs through it too.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "door/comm/backend.h"
#include "host/clock.h"

namespace door {

// The direct back-end's per-byte budget, about two minutes: 2,160 ticks of
// the PC timer at 18.2 a second. A write that cannot go out within it reads
// as a lost carrier.
constexpr host::Millis transmit_budget{2160 * 10'000 / 182};
// Output is held back until the door waits, or until this much is waiting.
constexpr std::size_t output_buffer_size = 64 * 1024;

// The caller's channel on in_fd and out_fd (standard input and output in the
// door; a socket pair or pipes in tests), speaking codec when there is one
// (handed to the caller's line). A terminal there is raw until the back-end
// is destroyed. Lowering DTR ends the connection.
std::unique_ptr<CommBackend> open_stdio_line(int in_fd, int out_fd,
                                             std::unique_ptr<LineCodec> codec = nullptr);

} // namespace door
