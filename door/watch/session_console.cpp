#include "door/watch/session_console.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unistd.h>
#include <utility>

#include "door/orb.h"
#include "door/watch/registry.h"
#include "host/clock.h"
#include "host/signals.h"
#include "host/unixsock.h"

namespace door::watch {
namespace {

// Keys a watcher typed ahead that the door has not read yet. Beyond these
// the watcher's messages wait in its socket, unread, so a long paste holds
// the watcher up and loses nothing.
constexpr std::size_t max_queued_keys = 64;
// Frames wait for the watcher's acknowledgement, so only a watcher that
// breaks that rule lets this much pile up.
constexpr std::size_t max_unsent = 64 * 1024;

bool same_cursor(host::Cursor a, host::Cursor b) {
    return a.row == b.row && a.column == b.column && a.visible == b.visible;
}

// Tabs separate the who line's fields; nothing else may contain one.
std::string field(std::string_view text) {
    std::string out(text);
    std::ranges::replace(out, '\t', ' ');
    return out;
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    std::array<char, PATH_MAX> here{};
    if (::getcwd(here.data(), here.size()) == nullptr) return path;
    return std::string(here.data()) + "/" + path;
}

std::unique_ptr<SessionConsole> session_console;
host::Console* local_console = nullptr;

} // namespace

SessionConsole::SessionConsole(host::Console& local, host::Fd listener, std::string path,
                               std::string channel)
    : local_(local), listener_(std::move(listener)), path_(std::move(path)),
      channel_(std::move(channel)) {
    host::watch_input(listener_.get());
}

SessionConsole::~SessionConsole() {
    for (Connection& pending : pending_) close(pending);
    close(watcher_);
    host::unwatch_input(listener_.get());
    listener_.reset();
    host::remove_socket(path_);
}

void SessionConsole::close(Connection& connection) {
    if (!connection.fd) return;
    host::unwatch_input(connection.fd.get());
    connection = Connection{};
}

void SessionConsole::service() {
    accept_connections();
    serve_connections();
}

void SessionConsole::serve_connections() {
    for (Connection& pending : pending_)
        if (pending.fd) serve_pending(pending);
    if (watcher_.fd) serve_watcher();
    send_frame_if_due();
}

void SessionConsole::accept_connections() {
    if (host::quiet_at_last_wait(listener_.get())) return;
    while (host::Fd fd = host::accept_unix(listener_.get())) {
        std::optional<host::PeerCredentials> peer = host::peer_credentials(fd.get());
        if (peer && host::trusted_user(peer->uid)) admit(std::move(fd), peer->pid);
    }
}

// A connection that never says hello gives way to the next one.
void SessionConsole::admit(host::Fd fd, pid_t pid) {
    auto slot = std::ranges::find_if(pending_, [](const Connection& c) { return !c.fd; });
    if (slot == pending_.end()) {
        close(pending_.front());
        std::rotate(pending_.begin(), pending_.begin() + 1, pending_.end());
        slot = pending_.end() - 1;
    }
    host::watch_input(fd.get());
    slot->fd = std::move(fd);
    slot->pid = pid;
}

bool SessionConsole::receive(Connection& connection) {
    for (;;) {
        const ssize_t got = receive_once(connection);
        if (got <= 0) return got == 0;
    }
}

ssize_t SessionConsole::receive_once(Connection& connection) {
    std::array<std::uint8_t, 4096> bytes{};
    const ssize_t got = host::receive_some(connection.fd.get(), bytes);
    if (got <= 0) return got;
    if (!connection.reader.push(std::span(bytes).first(static_cast<std::size_t>(got)))) return -1;
    return got;
}

bool SessionConsole::send(Connection& connection, std::string_view bytes) {
    connection.unsent.append(bytes);
    while (!connection.unsent.empty()) {
        ssize_t put = host::send_some(connection.fd.get(), connection.unsent);
        if (put < 0) return false;
        if (put == 0) break;
        connection.unsent.erase(0, static_cast<std::size_t>(put));
    }
    return connection.unsent.size() <= max_unsent;
}

void SessionConsole::serve_pending(Connection& pending) {
    Message hello;
    const bool open = receive(pending);
    const Reader::Status status = pending.reader.next(hello);
    if (status == Reader::Status::message && hello.type == Type::hello && open) {
        greet(pending, hello);
    } else if (!open || status != Reader::Status::more) {
        close(pending);
    }
}

void SessionConsole::greet(Connection& pending, const Message& hello) {
    const std::array<std::uint8_t, 1> version{protocol_version};
    bool ok = send(pending, encode(Type::hello, version)) &&
              send(pending, encode(Type::info, info_line()));
    const bool wants_watch = hello.payload[1] == wish_watch;
    if (!ok || hello.payload[0] != protocol_version || !wants_watch) {
        close(pending);
        return;
    }
    if (watcher_.fd) {
        send(pending, encode(Type::refused, "Node " + std::to_string(OrbNode) +
                                                " is already watched by process " +
                                                std::to_string(watcher_.pid) + "."));
        close(pending);
        return;
    }
    watcher_ = std::move(pending);
    pending = Connection{};
    frame_in_flight_ = false;
    if (!send(watcher_, encode_frame(nullptr, current_, cursor_))) {
        close(watcher_);
        return;
    }
    sent_ = current_;
    sent_cursor_ = cursor_;
    frame_in_flight_ = true;
    // What was left in the reader after the hello is the watcher's first input.
    serve_watcher();
}

void SessionConsole::serve_watcher() {
    bool open = true;
    Reader::Status status = Reader::Status::more;
    for (bool more = true; more && keys_.size() < max_queued_keys;) {
        Message message;
        while (keys_.size() < max_queued_keys &&
               (status = watcher_.reader.next(message)) == Reader::Status::message) {
            on_watcher_message(message);
            if (!watcher_.fd) return;
        }
        if (status != Reader::Status::more) break;
        const ssize_t got = receive_once(watcher_);
        open = got >= 0;
        more = got > 0;
    }
    // A full queue stops the wait watching the socket until the door reads.
    const bool heard = keys_.size() < max_queued_keys;
    if (heard != watcher_.heard) {
        watcher_.heard = heard;
        if (heard)
            host::watch_input(watcher_.fd.get());
        else
            host::unwatch_input(watcher_.fd.get());
    }
    if (!open || status == Reader::Status::error || !send(watcher_, {})) close(watcher_);
}

// Anything but a key, an acknowledgement or the end of a shell ends the watch.
void SessionConsole::on_watcher_message(const Message& message) {
    switch (message.type) {
    case Type::key:
        if (std::optional<int> key = decode_key(message)) {
            if (!remote_suspended_) keys_.push_back(*key);
            return;
        }
        break;
    case Type::ack:
        frame_in_flight_ = false;
        return;
    case Type::back:
        shell_back_ = true;
        return;
    default:
        break;
    }
    close(watcher_);
    keys_.clear();
}

void SessionConsole::send_frame_if_due() {
    if (!watcher_.fd || frame_in_flight_) return;
    if (sent_ == current_ && same_cursor(sent_cursor_, cursor_)) return;
    if (!send(watcher_, encode_frame(&sent_, current_, cursor_))) {
        close(watcher_);
        return;
    }
    sent_ = current_;
    sent_cursor_ = cursor_;
    frame_in_flight_ = true;
}

std::string SessionConsole::info_line() const {
    return std::to_string(OrbNode) + "\t" + std::to_string(::getpid()) + "\t" + field(OrbUserName) +
           "\t" + field(channel_) + "\t" + std::to_string(OrbTimeOn()) + "\t" +
           std::to_string(OrbTimeLeft()) + "\t" + field(OrbDoorName);
}

void SessionConsole::present(host::ScreenCells cells, host::Cursor cursor) {
    local_.present(cells, cursor);
    std::copy(cells.begin(), cells.end(), current_.begin());
    cursor_ = cursor;
    service();
}

// Keys are looked for many times between two waits; a connection that came
// after the last wait is taken at the next wait or paint, a moment later.
bool SessionConsole::key_ready() {
    if (local_.key_ready()) return true;
    if (!host::still_quiet_from_last_wait(listener_.get())) accept_connections();
    serve_connections();
    return !keys_.empty();
}

int SessionConsole::read_key() {
    for (;;) {
        if (local_.key_ready()) {
            remote_active_ = false;
            return local_.read_key();
        }
        service();
        if (!keys_.empty()) {
            remote_active_ = true;
            const int key = keys_.front();
            keys_.pop_front();
            return key;
        }
        if (host::hangup_signalled()) return 0;
        if (!watched() && local_.input_fd() < 0) return local_.read_key();
        host::clock().wait_for_input(host::Millis{1000});
    }
}

void SessionConsole::bell() {
    local_.bell();
    if (watcher_.fd && !send(watcher_, encode(Type::bell))) close(watcher_);
}

void SessionConsole::suspend() {
    if (remote_active_ && watched())
        remote_suspended_ = true;
    else
        local_.suspend();
}

void SessionConsole::write_text(std::string_view text) {
    if (remote_suspended_)
        shell_text_.append(text);
    else
        local_.write_text(text);
}

// A watcher gone since its Alt+D takes its shell with it: nothing is run
// here, where the local terminal (if any) was never suspended.
bool SessionConsole::run_remote_shell() {
    if (!remote_suspended_) return false;
    shell_back_ = false;
    if (watched() && !send(watcher_, encode(Type::shell, shell_text_))) close(watcher_);
    // The door waits here as it would for its own shell; a watcher that
    // goes away ends the wait, and so does a hang-up.
    while (watched() && !shell_back_ && !host::hangup_signalled()) {
        host::wait_readable(watcher_.fd.get(), 1000);
        serve_watcher();
    }
    return true;
}

void SessionConsole::resume() {
    if (!remote_suspended_) {
        local_.resume();
        return;
    }
    remote_suspended_ = false;
    shell_text_.clear();
}

void start_watch_point(const std::string& directory, std::string channel) {
    if (session_console || !host::make_private_directory(directory)) return;
    const std::string name = socket_name({OrbNode, ::getpid()});
    std::string path = directory + "/" + name;
    const std::string whole = absolute(path);
    host::Fd listener = host::listen_unix(path);
    if (!listener) return;
    local_console = &host::console();
    session_console = std::make_unique<SessionConsole>(*local_console, std::move(listener), whole,
                                                       std::move(channel));
    host::set_console(session_console.get());
}

void stop_watch_point() {
    if (!session_console) return;
    host::set_console(local_console);
    session_console.reset();
}

} // namespace door::watch
