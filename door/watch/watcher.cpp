// OrbWatch: the sysop's terminal becomes a session's console. The
// session sends its cell screen; this side draws it with the same terminal
// console as the local one and sends back the keys, until Ctrl+] or the
// session's end.
#include "door/orb.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <poll.h>
#include <span>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

#include "door/console/shell.h"
#include "door/session/application.h"
#include "door/session/cmdline.h"
#include "door/watch/client.h"
#include "door/watch/protocol.h"
#include "door/watch/registry.h"
#include "host/console.h"
#include "host/fd.h"
#include "host/signals.h"
#include "host/stream.h"
#include "host/unixsock.h"

namespace {

using namespace door::watch;

constexpr int detach_key = 0x1D; // Ctrl+]
// A session answers at once unless it is stuck, in a lock wait (30 s at
// most) say: after a moment the sysop is told, and may leave meanwhile.
constexpr int quiet_before_telling_ms = 500;
constexpr int attach_limit_ms = 30'000;

int fail(const std::string& message) {
    std::fputs(for_output(printable(message) + "\n").c_str(), stderr);
    return 1;
}

class Watch {
  public:
    explicit Watch(Link link) : link_(std::move(link)) {}

    // Until the sysop detaches, the terminal closes or the session ends.
    std::string run(host::Console& console) {
        console_ = &console;
        for (;;) {
            console_->present(cells_, cursor_);
            std::array<pollfd, 2> fds{{{link_.fd.get(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}}};
            ::poll(fds.data(), fds.size(), -1);
            if (host::hangup_signalled()) return {};
            if (fds[0].revents != 0 && !take_messages()) return ended_;
            if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) return {};
            if (!send_keys()) return ended_;
        }
    }

    // The session's hello, its info and its first frame (or its refusal),
    // while Ctrl+] leaves at once; a silence is told. left: the sysop left.
    std::string attach(int node, bool& left) {
        host::RawMode raw(STDIN_FILENO);
        const auto start = std::chrono::steady_clock::now();
        bool told = false;
        for (;;) {
            Message message;
            Reader::Status status;
            while ((status = link_.reader.next(message)) == Reader::Status::message) {
                std::optional<std::string> outcome = greeted(message);
                if (outcome) return *outcome;
            }
            if (status == Reader::Status::error) return "The session sent a broken message.";
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count();
            if (waited >= attach_limit_ms) return "The session did not answer.";
            if (!told && waited >= quiet_before_telling_ms) {
                told = true;
                std::printf("Node %d is not answering; Ctrl+] leaves.\r\n", node);
                std::fflush(stdout);
            }
            const auto until = told ? attach_limit_ms : quiet_before_telling_ms;
            std::array<pollfd, 2> fds{{{link_.fd.get(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}}};
            ::poll(fds.data(), fds.size(), static_cast<int>(until - waited));
            if (host::hangup_signalled()) return "The session did not answer.";
            if (fds[1].revents != 0 && typed_detach()) {
                left = true;
                return {};
            }
            if (fds[0].revents != 0 && !receive()) return "The session has ended.";
        }
    }

  private:
    // One message of the greeting: its outcome once the greeting is over.
    std::optional<std::string> greeted(const Message& message) {
        const bool expected = (greeting_ == 0 && message.type == Type::hello &&
                               message.payload[0] == protocol_version) ||
                              (greeting_ == 1 && message.type == Type::info) || greeting_ == 2;
        if (!expected) return "The session did not answer.";
        if (greeting_++ < 2) return std::nullopt;
        if (message.type == Type::refused)
            return std::string(message.payload.begin(), message.payload.end());
        if (message.type != Type::frame || !on_message(message))
            return "The session sent no screen.";
        return std::string{};
    }

    bool typed_detach() const {
        std::array<std::uint8_t, 64> typed{};
        const ssize_t got = ::read(STDIN_FILENO, typed.data(), typed.size());
        if (got <= 0) return true; // the terminal went away
        return std::find(typed.begin(), typed.begin() + got, detach_key) != typed.begin() + got;
    }

    bool receive() {
        std::array<std::uint8_t, 4096> bytes{};
        const ssize_t got = host::receive_some(link_.fd.get(), bytes);
        return got >= 0 && link_.reader.push(std::span(bytes).first(static_cast<std::size_t>(got)));
    }

    bool take_messages() {
        // No more than the reader can take on top of a message it holds in part.
        std::array<std::uint8_t, 4096> bytes{};
        ssize_t got = host::receive_some(link_.fd.get(), bytes);
        if (got < 0 || !link_.reader.push(std::span(bytes).first(static_cast<std::size_t>(got)))) {
            ended_ = "The session has ended.";
            return false;
        }
        Message message;
        Reader::Status status;
        while ((status = link_.reader.next(message)) == Reader::Status::message)
            if (!on_message(message)) return false;
        if (status == Reader::Status::error) ended_ = "The session sent a broken message.";
        return status != Reader::Status::error;
    }

    bool on_message(const Message& message) {
        switch (message.type) {
        case Type::frame:
            if (!apply_frame(message.payload, cells_, cursor_)) {
                ended_ = "The session sent a broken screen.";
                return false;
            }
            return send(encode(Type::ack));
        case Type::bell:
            if (console_ != nullptr) console_->bell();
            return true;
        case Type::shell:
            run_shell(std::string(message.payload.begin(), message.payload.end()));
            return send(encode(Type::back));
        default:
            return true;
        }
    }

    // The session waits for the shell, which runs here as this user.
    void run_shell(const std::string& text) {
        console_->present(cells_, cursor_);
        console_->suspend();
        console_->write_text(printable(text));
        door::run_sysop_shell();
        console_->resume();
    }

    bool send_keys() {
        while (console_->key_ready()) {
            const int key = console_->read_key();
            if (key == detach_key) ended_ = "Detached; the session goes on.";
            if (key == 0 || key == detach_key) return false;
            if (!send(encode_key(key))) return false;
        }
        return true;
    }

    bool send(std::string_view bytes) {
        if (host::write_all(link_.fd.get(), bytes)) return true;
        ended_ = "The session has ended.";
        return false;
    }

    Link link_;
    host::Console* console_ = nullptr; // set once the screen is the session's
    Cells cells_{};
    host::Cursor cursor_;
    std::string ended_;
    int greeting_ = 0; // messages of the session's greeting taken
};

std::string wanted_session(const door::CommandLine& line) {
    return line.argc() > 1 ? line.arguments[1] : "";
}

} // namespace

int OrbWatch(int argc, char** argv) {
    host::install_signal_handlers(); // a session that goes away is no SIGPIPE
    door::ParsedCommandLine parsed = parse_words(argc, argv);
    if (!parsed.error.empty()) return fail(parsed.error);
    const door::CommandLine& line = parsed.command_line;
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
        return fail(door::application().name + " watch needs a terminal.");
    const std::string directory = sessions_directory(line);
    std::vector<SessionEntry> sessions;
    for (SessionEntry& entry : list_sessions(directory)) {
        if (host::stale_socket(entry.path))
            host::remove_socket(entry.path);
        else
            sessions.push_back(std::move(entry));
    }
    Choice choice = choose_session(sessions, wanted_session(line));
    if (!choice.entry) return fail(choice.problem);
    OpenedLink opened = connect_link(choice.entry->path, wish_watch);
    if (opened.result == Opened::refused_user) return fail("That session runs as another user.");
    if (opened.result != Opened::ok) return fail("The session did not answer.");
    Watch watch(std::move(opened.link));
    bool left = false;
    if (std::string problem = watch.attach(choice.entry->name.node, left); !problem.empty())
        return fail(problem);
    if (left) {
        std::printf("Left before the session answered.\n");
        return 0;
    }
    std::unique_ptr<host::Console> console =
        host::open_terminal_console(STDIN_FILENO, STDOUT_FILENO);
    if (!console) return fail("This terminal cannot show the session (TERM, UTF-8).");
    host::set_console(console.get());
    const std::string ended = watch.run(*console);
    host::set_console(nullptr);
    console.reset();
    if (!ended.empty()) std::printf("%s\n", ended.c_str());
    return 0;
}
