// The caller's channel from the command line, the drop file and what the
// inherited descriptors are.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "door/session/channel_choice.h"

namespace door {
// Checks which channel the door picks for its caller, by a table of situations. Each row gives a
// command line, a few facts and the channel expected; the loop at the end copies the facts into a
// ChannelFacts, calls choose_channel and compares. The descriptors are described by their kind and
// never opened, so a row can claim that handle 7 is a socket. This operator prints both channels
// when a row fails, and it stands in namespace door so that the test library finds it by the
// argument's type.
std::ostream& operator<<(std::ostream& out, const Channel& c) {
    // Indexed by the value of the kind, so the names must keep the order in which ChannelKind
    // declares its values.
    static const char* const kinds[] = {"local", "stdio", "socket", "serial"};
    return out << "{" << kinds[static_cast<int>(c.kind)] << ", fd " << c.socket_fd << ", \""
               << c.device << "\", telnet " << c.telnet << ", \"" << c.reason << "\"}";
}
} // namespace door

namespace {

using door::Channel;
using door::ChannelKind;
using door::ChannelOption;
using door::CommandLine;
using door::Door32Transport;
using host::FdKind;

// Builds a command line that carries one channel option. The defaults, -1 and an empty device,
// stand for options that take no descriptor or device.
CommandLine option(ChannelOption channel, int fd = -1, std::string device = "") {
    CommandLine line;
    line.channel = channel;
    line.socket_fd = fd;
    line.serial_device = std::move(device);
    return line;
}

// Takes and returns a copy, so it wraps another command line within a row; no_telnet({}) is a
// command line with this flag alone.
CommandLine no_telnet(CommandLine line) {
    line.no_telnet = true;
    return line;
}

// The defaults are those of a channel without socket, telnet or device, so a local or stdio row
// gives only the kind and the reason. A socket row adds the descriptor and telnet; a serial row
// has to pass -1 and false to reach the device.
Channel expect(ChannelKind kind, std::string reason, int fd = -1, bool telnet = false,
               std::string device = "") {
    Channel c;
    c.kind = kind;
    c.socket_fd = fd;
    c.telnet = telnet;
    c.device = std::move(device);
    c.reason = std::move(reason);
    return c;
}

// A row names just the facts that differ from these defaults, and must name them in the order
// declared here, as C++ requires of designated initializers. Left out, they mean rate 0, port 0,
// both standard streams on a terminal and a closed handle.
struct Facts {
    std::int32_t rate = 0;
    int port = 0;
    // Empty for the drop files that give only a port and a rate.
    std::optional<Door32Transport> door32{};
    std::string device{};
    // The handle is the descriptor that --socket or DOOR32.SYS names; no row needs both at once.
    FdKind in = FdKind::terminal, out = FdKind::terminal, handle = FdKind::closed;
};

// The BBS name is the same in every row, and no expected reason mentions it.
std::optional<Door32Transport> door32(std::int32_t comm_type, std::int32_t handle) {
    return Door32Transport{comm_type, handle, "Mystic BBS v1.12"};
}

TEST(ChannelChoice, Table) {
    // Ends the reason wherever a socket was named but its descriptor is not one. The fallback is
    // standard input/output even at rate 0 and port 0, as the row with --socket 9 and no facts
    // shows, and not a local session.
    const std::string stdio_fallback = ": standard input/output";
    const struct {
        const char* name;
        CommandLine line;
        Facts facts;
        Channel expected;
    } cases[] = {
        // The command line first, whatever the drop file says.
        {"--local-console over a remote drop file",
         option(ChannelOption::local_console),
         {.rate = 38400, .port = 1},
         expect(ChannelKind::local, "--local-console on the command line")},
        {"--stdio over a DOOR32.SYS socket",
         option(ChannelOption::stdio),
         {.rate = 38400, .door32 = door32(2, 7), .handle = FdKind::socket},
         expect(ChannelKind::stdio, "--stdio on the command line")},
        {"--socket speaks telnet",
         option(ChannelOption::socket, 5),
         {.rate = 38400, .port = 1, .handle = FdKind::socket},
         expect(ChannelKind::socket, "--socket 5 on the command line", 5, true)},
        {"--socket with --no-telnet",
         no_telnet(option(ChannelOption::socket, 5)),
         {.handle = FdKind::socket},
         expect(ChannelKind::socket, "--socket 5 on the command line; telnet off by --no-telnet", 5,
                false)},
        {"--socket on a pipe is not used",
         option(ChannelOption::socket, 5),
         {.rate = 38400, .port = 1, .handle = FdKind::pipe},
         expect(ChannelKind::stdio, "--socket 5 is not an open socket (pipe)" + stdio_fallback)},
        {"--socket on a closed descriptor",
         option(ChannelOption::socket, 9),
         {},
         expect(ChannelKind::stdio, "--socket 9 is not an open socket (closed)" + stdio_fallback)},
        {"--serial over configuration line 6",
         option(ChannelOption::serial, -1, "/dev/ttyUSB0"),
         {.rate = 9600, .port = 1, .device = "/dev/ttyS1"},
         expect(ChannelKind::serial, "--serial /dev/ttyUSB0 on the command line", -1, false,
                "/dev/ttyUSB0")},

        // DOOR32.SYS's connection lines.
        {"telnet socket",
         {},
         {.rate = 38400, .door32 = door32(2, 7), .handle = FdKind::socket},
         expect(ChannelKind::socket, "DOOR32.SYS comm type 2 socket 7", 7, true)},
        {"telnet socket, rate 0",
         {},
         {.door32 = door32(2, 7), .handle = FdKind::socket},
         expect(ChannelKind::socket, "DOOR32.SYS comm type 2 socket 7", 7, true)},
        {"telnet socket decoded by the package",
         no_telnet({}),
         {.rate = 38400, .door32 = door32(2, 7), .handle = FdKind::socket},
         expect(ChannelKind::socket, "DOOR32.SYS comm type 2 socket 7; telnet off by --no-telnet",
                7, false)},
        {"comm type 2, handle a terminal",
         {},
         {.rate = 38400, .door32 = door32(2, 7), .handle = FdKind::terminal},
         expect(ChannelKind::stdio,
                "DOOR32.SYS handle 7 is not an open socket (terminal)" + stdio_fallback)},
        {"comm type 2, handle -1",
         {},
         {.rate = 38400, .door32 = door32(2, -1)},
         expect(ChannelKind::stdio,
                "DOOR32.SYS handle -1 is not an open socket (closed)" + stdio_fallback)},
        {"comm type 0, socket, standard input on /dev/null",
         {},
         {.rate = 57600,
          .door32 = door32(0, 4),
          .in = FdKind::character_device,
          .handle = FdKind::socket},
         expect(ChannelKind::socket, "DOOR32.SYS socket 4 with standard input on device", 4, true)},
        {"comm type 0, socket, standard input closed",
         {},
         {.rate = 57600, .door32 = door32(0, 4), .in = FdKind::closed, .handle = FdKind::socket},
         expect(ChannelKind::socket, "DOOR32.SYS socket 4 with standard input on closed", 4, true)},
        {"comm type 0, socket, standard input a file",
         {},
         {.door32 = door32(0, 4), .in = FdKind::regular_file, .handle = FdKind::socket},
         expect(ChannelKind::socket, "DOOR32.SYS socket 4 with standard input on file", 4, true)},
        {"comm type 0, socket, but standard input a pipe",
         {},
         {.rate = 57600, .door32 = door32(0, 4), .in = FdKind::pipe, .handle = FdKind::socket},
         expect(ChannelKind::stdio, "remote caller on standard input/output")},
        {"comm type 0, socket, but standard input a terminal, rate 0",
         {},
         {.door32 = door32(0, 4), .handle = FdKind::socket},
         expect(ChannelKind::local, "rate 0: local session")},
        {"comm type 0, handle 0 is standard input's socket",
         {},
         {.rate = 57600,
          .door32 = door32(0, 0),
          .in = FdKind::socket,
          .out = FdKind::socket,
          .handle = FdKind::socket},
         expect(ChannelKind::stdio, "remote caller on standard input/output")},
        {"comm type 0, no handle, standard input on a pipe",
         {},
         {.rate = 38400, .door32 = door32(0, -1), .in = FdKind::pipe, .out = FdKind::pipe},
         expect(ChannelKind::stdio, "remote caller on standard input/output")},
        {"comm type 0, rate 0",
         {},
         {.door32 = door32(0, -1)},
         expect(ChannelKind::local, "rate 0: local session")},
        {"comm type 1 with line 6",
         {},
         {.rate = 19200, .door32 = door32(1, 3), .device = "/dev/ttyS0"},
         expect(ChannelKind::serial, "DOOR32.SYS serial line /dev/ttyS0", -1, false, "/dev/ttyS0")},
        {"comm type 1 with line 6, rate 0",
         {},
         {.door32 = door32(1, 3), .device = "/dev/ttyS0"},
         expect(ChannelKind::serial, "DOOR32.SYS serial line /dev/ttyS0", -1, false, "/dev/ttyS0")},
        {"comm type 1 without line 6",
         {},
         {.rate = 19200, .door32 = door32(1, 3)},
         expect(ChannelKind::stdio, "remote caller on standard input/output")},
        {"unknown comm type",
         {},
         {.rate = 2400, .door32 = door32(5, 7), .handle = FdKind::socket},
         expect(ChannelKind::stdio, "remote caller on standard input/output")},

        // The other drop files: port and rate.
        {"port and rate",
         {},
         {.rate = 38400, .port = 1, .in = FdKind::pipe, .out = FdKind::pipe},
         expect(ChannelKind::stdio, "remote caller on standard input/output")},
        {"port and rate, line 6 names a device",
         {},
         {.rate = 38400, .port = 2, .device = "/dev/ttyS1"},
         expect(ChannelKind::serial, "remote caller on /dev/ttyS1", -1, false, "/dev/ttyS1")},
        {"port 0 with a rate",
         {},
         {.rate = 2400, .device = "/dev/ttyS1"},
         expect(ChannelKind::local, "port 0: local session")},
        {"rate 0 with a port",
         {},
         {.port = 1},
         expect(ChannelKind::local, "rate 0: local session")},
        {"standard output closed",
         {},
         {.rate = 38400, .port = 1, .out = FdKind::closed},
         expect(ChannelKind::stdio,
                "remote caller on standard input/output; standard output is closed")},
        {"both closed",
         {},
         {.rate = 38400, .port = 1, .in = FdKind::closed, .out = FdKind::closed},
         expect(ChannelKind::stdio, "remote caller on standard input/output; standard input is "
                                    "closed; standard output is closed")},
    };
    // Goes through all rows even after a failure, since EXPECT_EQ does not stop the test.
    for (const auto& c : cases) {
        // Made anew for each row, so nothing carries over from the one before. A field added to
        // Facts has to be copied below as well, or the rows that set it would test nothing.
        door::ChannelFacts facts;
        facts.rate = c.facts.rate;
        facts.port = c.facts.port;
        facts.door32 = c.facts.door32;
        facts.serial_device = c.facts.device;
        facts.stdin_kind = c.facts.in;
        facts.stdout_kind = c.facts.out;
        // One kind serves for whichever descriptor the row names, by --socket or by DOOR32.SYS.
        facts.handle_kind = c.facts.handle;
        EXPECT_EQ(door::choose_channel(c.line, facts), c.expected) << c.name;
    }
}

} // namespace
