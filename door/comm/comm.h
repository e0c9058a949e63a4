#pragma once
// The Orb comm operations' own state, and what the library asks of them
// beside the public operations.
#include <cstdint>
#include <optional>
#include <span>

#include "door/comm/backend.h"
#include "host/clock.h"

extern std::int16_t port_open;

namespace door {

// nullptr: no driver; no port opens and every session answers as local.
void set_comm_driver(CommDriver* driver);
CommDriver* comm_driver();

// OrbCommPutch for each byte, in order, as one block: nothing in a local
// session or without an open port.
void comm_write(std::span<const std::uint8_t> bytes);

// The caller's output held back by the open back-end goes out now.
void flush_comm_output();

// The open back-end's carrier_look_interval; none in a local session.
std::optional<host::Millis> carrier_look_interval();

class CallerLine;
// The caller's line of a remote session's open port, or nullptr. The read
// form first reads what the back-end has when the line has nothing to hand
// out; now is when (host::clock()) it reads.
CallerLine* read_caller_line(host::Millis now);
// The same, for a look that may need no time: the clock is read into now
// only when bytes came and now was not known.
CallerLine* read_caller_line(std::optional<host::Millis>& now);
CallerLine* open_caller_line();
// Bytes read ahead of their time (by the start-up probe), handed out first.
void give_back_to_caller_line(std::span<const std::uint8_t> text);

// True while the caller's back-end carries the caller on the file fd leads
// to (standard input and output, or a socket): the sysop's screen must not
// be drawn there.
bool caller_channel_uses(int fd);

} // namespace door
