/*
 * Opens a link to a session's socket and takes whole messages out of it. connect_link checks who
 * is at the other end and sends the hello; open_link goes on to wait for the session's hello and
 * then its info, in that order. Later messages come from next_message on the same Link, whose
 * Reader keeps the bytes left over between calls. The remaining functions prepare a subcommand's
 * arguments and its text for output.
 */
#include "door/watch/client.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <span>
#include <unistd.h>

#include "door/session/application.h"
#include "door/watch/registry.h"
#include "host/clock.h"
#include "host/cp437.h"
#include "host/unixsock.h"

namespace door::watch {
namespace {

// One more field than there are tabs: an empty payload gives one empty field, and two tabs in a
// row give an empty field between them.
std::vector<std::string> split_tabs(const std::vector<std::uint8_t>& payload) {
    std::vector<std::string> fields(1);
    for (std::uint8_t byte : payload) {
        if (byte == '\t')
            fields.emplace_back();
        else
            fields.back().push_back(static_cast<char>(byte));
    }
    return fields;
}

// A message of another type is used up as well, so after false the exchange cannot be picked up
// again.
bool expect(Link& link, Type type, Message& message, int limit_ms) {
    return next_message(link, message, limit_ms) == Got::message && message.type == type;
}

// What is left of limit_ms since start; 0 once it has passed.
int left_of(int limit_ms, host::Millis start) {
    const auto spent = (host::clock().since_start() - start).count();
    return spent >= limit_ms ? 0 : static_cast<int>(limit_ms - spent);
}

} // namespace

OpenedLink connect_link(const std::string& path, std::uint8_t wish) {
    OpenedLink opened;
    opened.link.fd = host::connect_unix(path);
    if (!opened.link.fd) {
        // errno must still be the one connect_unix left, so no other call may come between.
        opened.result =
            errno == ECONNREFUSED && host::stale_socket(path) ? Opened::stale : Opened::failed;
        return opened;
    }
    // The user is checked before anything is written, so a refused peer never sees the hello.
    std::optional<host::PeerCredentials> peer = host::peer_credentials(opened.link.fd.get());
    if (!peer || !host::trusted_user(peer->uid)) {
        opened.result = Opened::refused_user;
        return opened;
    }
    if (host::write_all(opened.link.fd.get(), encode_hello(wish))) opened.result = Opened::ok;
    return opened;
}

OpenedLink open_link(const std::string& path, std::uint8_t wish, int limit_ms) {
    OpenedLink opened = connect_link(path, wish);
    if (opened.result != Opened::ok) return opened;
    // Back to failed until both answers are in, so the early return below needs no result of its
    // own.
    opened.result = Opened::failed;
    // One limit for the whole exchange, however slowly its bytes come.
    const host::Millis start = host::clock().since_start();
    Message message;
    // payload[0] exists because the watcher's rules admit only a hello of exactly one byte.
    if (!expect(opened.link, Type::hello, message, limit_ms) ||
        message.payload[0] != protocol_version ||
        !expect(opened.link, Type::info, message, left_of(limit_ms, start)))
        return opened;
    opened.info = split_tabs(message.payload);
    opened.result = Opened::ok;
    return opened;
}

Got next_message(Link& link, Message& message, int limit_ms) {
    const host::Millis start = host::clock().since_start();
    for (;;) {
        // The reader is asked before the socket, so a message already buffered is returned even
        // with a limit of 0.
        switch (link.reader.next(message)) {
        case Reader::Status::message:
            return Got::message;
        case Reader::Status::error:
            return Got::closed;
        case Reader::Status::more:
            break;
        }
        const int wait_ms = limit_ms < 0 ? -1 : left_of(limit_ms, start);
        if (wait_ms == 0 || !host::wait_readable(link.fd.get(), wait_ms)) return Got::timeout;
        std::array<std::uint8_t, 4096> bytes{};
        ssize_t got = host::receive_some(link.fd.get(), bytes);
        if (got < 0) return Got::closed;
        if (!link.reader.push(std::span(bytes).first(static_cast<std::size_t>(got))))
            return Got::closed;
    }
}

door::ParsedCommandLine parse_words(int argc, char** argv) {
    std::string program = door::application().name;
    std::vector<char*> line{program.data()};
    for (int at = 0; at < argc; ++at) line.push_back(argv[at]);
    return door::parse_command_line(line);
}

std::string sessions_directory(const door::CommandLine& line) {
    return line.sessions.empty() ? std::string(default_sessions_directory) : line.sessions;
}

std::string printable(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Without the cast, bytes from 0x80 up could be negative and be dropped. Escape and tab
        // fall below 0x20 and go.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n' || (byte >= 0x20 && byte != 0x7F)) out.push_back(c);
    }
    return out;
}

std::string for_output(std::string_view cp437) {
    return ::isatty(STDOUT_FILENO) ? host::cp437_to_utf8(cp437) : std::string(cp437);
}

} // namespace door::watch
