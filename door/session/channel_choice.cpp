/*
 * Picks the channel that carries the session and words the reason for the pick.
 * current_channel_facts gathers the port and rate globals, the DOOR32.SYS values and the kinds of
 * the descriptors; choose_channel then tries the rules in order, and the first to return a channel
 * wins. Both need the same command line, because the handle whose kind is recorded depends on it.
 */
#include "door/session/channel_choice.h"

#include <unistd.h>

#include <array>
#include <utility>

#include "door/orb.h"

namespace door {
namespace {

using host::FdKind;

std::string number(std::int64_t value) {
    return std::to_string(value);
}

Channel make_channel(ChannelKind kind, std::string reason) {
    Channel channel;
    channel.kind = kind;
    channel.reason = std::move(reason);
    return channel;
}

Channel local_channel(std::string reason) {
    return make_channel(ChannelKind::local, std::move(reason));
}

// A closed standard descriptor is named, since the caller cannot be reached through it.
Channel stdio_channel(const ChannelFacts& facts, std::string reason) {
    if (facts.stdin_kind == FdKind::closed) reason += "; standard input is closed";
    if (facts.stdout_kind == FdKind::closed) reason += "; standard output is closed";
    return make_channel(ChannelKind::stdio, std::move(reason));
}

// Takes fd as given: each rule checks that handle_kind is a socket before it calls this.
Channel socket_channel(const CommandLine& line, int fd, std::string reason) {
    Channel channel = make_channel(ChannelKind::socket, std::move(reason));
    channel.socket_fd = fd;
    channel.telnet = !line.no_telnet;
    if (line.no_telnet) channel.reason += "; telnet off by --no-telnet";
    return channel;
}

Channel serial_channel(const std::string& device, std::string reason) {
    Channel channel = make_channel(ChannelKind::serial, std::move(reason));
    channel.device = device;
    return channel;
}

std::string not_a_socket(const ChannelFacts& facts) {
    return " is not an open socket (" + std::string(host::fd_kind_name(facts.handle_kind)) +
           "): standard input/output";
}

using Rule = std::optional<Channel> (*)(const CommandLine&, const ChannelFacts&);

std::optional<Channel> from_command_line(const CommandLine& line, const ChannelFacts& facts) {
    switch (line.channel) {
    case ChannelOption::none:
        return std::nullopt;
    case ChannelOption::stdio:
        return stdio_channel(facts, "--stdio on the command line");
    case ChannelOption::serial:
        return serial_channel(line.serial_device,
                              "--serial " + line.serial_device + " on the command line");
    case ChannelOption::local_console:
        return local_channel("--local-console on the command line");
    case ChannelOption::socket:
        break;
    }
    const std::string named = "--socket " + number(line.socket_fd);
    // A named descriptor that is not a socket falls back to standard input/output here, so the
    // later rules cannot overrule an explicit option.
    if (facts.handle_kind != FdKind::socket)
        return stdio_channel(facts, named + not_a_socket(facts));
    return socket_channel(line, line.socket_fd, named + " on the command line");
}

// Standard input that no caller can be on: some packages start socket doors
// with it on /dev/null while DOOR32.SYS says comm type 0.
bool stdin_is_not_a_line(FdKind kind) {
    return kind != FdKind::terminal && kind != FdKind::pipe && kind != FdKind::socket;
}

std::optional<Channel> from_door32(const CommandLine& line, const ChannelFacts& facts) {
    if (!facts.door32) return std::nullopt;
    const Door32Transport& d = *facts.door32;
    const int handle = static_cast<int>(d.handle);
    const std::string named = "DOOR32.SYS handle " + number(d.handle);
    const bool socket = facts.handle_kind == FdKind::socket;
    if (d.comm_type == 2)
        return socket
                   ? socket_channel(line, handle, "DOOR32.SYS comm type 2 socket " + number(handle))
                   : stdio_channel(facts, named + not_a_socket(facts));
    // With comm type 0, handle 5 an open socket and standard input on /dev/null, the session goes
    // to socket 5; with standard input on a pipe it falls through to the port and rate rule.
    if (d.comm_type == 0 && socket && stdin_is_not_a_line(facts.stdin_kind))
        return socket_channel(line, handle,
                              "DOOR32.SYS socket " + number(handle) + " with standard input on " +
                                  std::string(host::fd_kind_name(facts.stdin_kind)));
    // Comm type 1 without a serial device falls through too, and the rate then decides between
    // local and standard input/output.
    if (d.comm_type == 1 && !facts.serial_device.empty())
        return serial_channel(facts.serial_device, "DOOR32.SYS serial line " + facts.serial_device);
    return std::nullopt;
}

std::optional<Channel> from_port_and_rate(const CommandLine&, const ChannelFacts& facts) {
    // Port 0 means local only when there is no DOOR32.SYS; with one, the rate alone tells a local
    // session from a remote one.
    if (!facts.door32 && facts.port == 0) return local_channel("port 0: local session");
    // Tested before the serial device, so a rate of 0 stays local even when a device is known.
    if (facts.rate == 0) return local_channel("rate 0: local session");
    if (!facts.serial_device.empty())
        return serial_channel(facts.serial_device, "remote caller on " + facts.serial_device);
    return stdio_channel(facts, "remote caller on standard input/output");
}

// The order is the precedence: from_port_and_rate returns a channel on every path, so a rule
// placed after it would not be reached.
constexpr std::array<Rule, 3> rules{from_command_line, from_door32, from_port_and_rate};

} // namespace

Channel choose_channel(const CommandLine& line, const ChannelFacts& facts) {
    for (Rule rule : rules)
        if (std::optional<Channel> channel = rule(line, facts)) return *std::move(channel);
    return local_channel("local session");
}

ChannelFacts current_channel_facts(const CommandLine& line, std::string_view serial_device) {
    ChannelFacts facts{.rate = OrbBaudRate,
                       .port = OrbSerialPort,
                       .door32 = door32_transport(),
                       .serial_device = std::string(serial_device),
                       .stdin_kind = host::fd_kind(STDIN_FILENO),
                       .stdout_kind = host::fd_kind(STDOUT_FILENO)};
    // Stays -1, which is no valid descriptor, when neither source names a handle; a --socket
    // number takes precedence over the DOOR32.SYS one.
    std::int32_t handle = -1;
    if (line.channel == ChannelOption::socket)
        handle = line.socket_fd;
    else if (facts.door32)
        handle = facts.door32->handle;
    facts.handle_kind = host::fd_kind(static_cast<int>(handle));
    return facts;
}

} // namespace door
