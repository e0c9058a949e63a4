#pragma once
// The Orb comm operations' own state, and what the library asks of them
// beside the public operations.
#include <cstdint>
#include <optional>
#include <span>

#include "door/comm_backend.h"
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

} // namespace door
