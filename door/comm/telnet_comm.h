#pragma once
// The caller on a socket that the BBS package handed over: the standard-I/O
// line on the socket, with telnet (RFC 854) spoken between the wire and the
// door unless the package has decoded it already.
#include <memory>
#include <optional>

#include "door/comm/backend.h"
#include "door/comm/stdio_comm.h"
#include "host/clock.h"

namespace door {

// Telnet as a door speaks it: agrees to BINARY and SUPPRESS-GO-AHEAD both
// ways, will ECHO (the client must not), refuses every other option; strips
// commands and subnegotiations however they are split across reads, takes
// IAC IAC as one 0xFF and doubles every 0xFF it sends. CR NUL and CR LF pass
// through as they came: the comm operations make one Enter of each. A
// subnegotiation is dropped unread; one that has not ended within
// subnegotiation_limit bytes or subnegotiation_time of its start is over,
// and what follows is the caller's again.
std::unique_ptr<LineCodec> make_telnet_codec();

constexpr std::size_t subnegotiation_limit = 1024;
constexpr host::Millis subnegotiation_time{1000};

// The caller on socket fd, with telnet or raw bytes. The descriptor is not
// the door's: it is never closed and its blocking mode is left as it was;
// on TCP its small writes go out without delay.
std::unique_ptr<CommBackend> open_socket_line(int fd, bool telnet);

struct TelnetTiming {
    bool door_speaks_telnet = false; // a telnet codec is live
    // From the door's first offers leaving to the client's first answer to
    // them, once it has come.
    std::optional<host::Millis> round_trip;
};
TelnetTiming telnet_timing();

} // namespace door
