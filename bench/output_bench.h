#pragma once
// The door sending a large ANSI screen to a caller, beside cat of the same
// file into the same kind of channel. Both are programs started for the
// run and timed the same way: from the fork that execs them to the last
// byte the caller reads. The door is the real binary showing the screen as
// its menu (menu.scr); the caller answers the first page prompt ahead with
// "N" (nonstop) and reads until the menu's prompt, cat's caller until the
// end of file. The caller reads as fast as it can.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bench/ratio.h"

namespace bench {

using SteadyClock = std::chrono::steady_clock;

enum class Kind { stream_socket, raw_pty };

// Who else looks at the door's screen while it sends.
enum class Onlooker {
    none,    // headless, no watcher
    sysop,   // the door's own terminal is a pseudo-terminal it paints
    watcher, // headless, with `pollwick watch` attached on a pseudo-terminal
};

struct Variant {
    Kind kind = Kind::stream_socket;
    Onlooker onlooker = Onlooker::none;
    bool utf8 = false; // the caller's terminal takes UTF-8
};

struct Channel {
    int door_end = -1;   // the door's (or cat's) side
    int caller_in = -1;  // what the caller reads
    int caller_out = -1; // what the caller types on
};

inline Channel make_channel(Kind kind) {
    Channel c;
    if (kind == Kind::raw_pty) {
        int master = -1, slave = -1;
        ::openpty(&master, &slave, nullptr, nullptr, nullptr);
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        c.door_end = slave;
        c.caller_in = master;
        c.caller_out = ::fcntl(master, F_DUPFD_CLOEXEC, 0);
        return c;
    }
    std::array<int, 2> a{};
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, a.data());
    c.door_end = a[0];
    c.caller_in = a[1];
    c.caller_out = ::fcntl(a[1], F_DUPFD_CLOEXEC, 0);
    return c;
}

inline void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

inline void close_all(Channel& c) {
    for (int* fd : {&c.door_end, &c.caller_in, &c.caller_out}) close_fd(*fd);
}

struct Received {
    std::size_t bytes = 0;
    std::size_t reads = 0;
    SteadyClock::time_point first, last;
};

// The caller: reads until the end of file, or until the stream ends with
// `until` (the door then waits for a key and sends nothing more). Only the
// tail is kept, so the caller's own work is the same for door and cat.
inline Received drain(int fd, std::string_view until) {
    Received got;
    std::vector<char> buffer(256 * 1024);
    std::string tail;
    for (;;) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 10'000) <= 0) return got; // given up: nothing for 10 s
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return got;
        got.last = SteadyClock::now();
        if (got.bytes == 0) got.first = got.last;
        got.bytes += static_cast<std::size_t>(n);
        ++got.reads;
        if (until.empty()) continue;
        const std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(n), 128);
        tail.append(buffer.data() + n - static_cast<ssize_t>(keep), keep);
        if (tail.size() > 256) tail.erase(0, tail.size() - 128);
        if (std::string_view(tail).ends_with(until)) return got;
    }
}

struct Run {
    double seconds = 0;
    Received received;
};

constexpr std::string_view menu_prompt = "Your Choice (V C R L D N A Q): ";
constexpr std::string_view page_prompt = "<N>onstop or <ENTER> for more? ";

// A door directory: configuration, drop file and the screen as the menu.
inline void prepare_directory(const std::filesystem::path& directory, const std::string& screen) {
    std::filesystem::create_directories(directory);
    std::ofstream(directory / "door.cfg") << "DOOR32\n"
                                          << directory.string() << "\nBench BBS\nSysop\n0\n";
    std::ofstream(directory / "DOOR32.SYS")
        << "2\r\n5\r\n38400\r\nMystic BBS 1.12\r\n7\r\nBench Caller\r\nBench Caller\r\n30\r\n"
           "60\r\n1\r\n1\r\n";
    std::ofstream(directory / "menu.scr", std::ios::binary) << screen;
}

struct Door {
    pid_t pid = -1;
    int pty = -1; // the sysop's terminal, or -1
    std::atomic<bool> reading{true};
    std::thread reader; // reads the sysop's terminal, as a terminal would
};

// What a terminal does with the door's screen: reads it and shows it.
inline std::thread read_terminal(int fd, std::atomic<bool>& reading) {
    return std::thread([fd, &reading] {
        std::vector<char> buffer(65536);
        while (reading) {
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, 50) > 0 && ::read(fd, buffer.data(), buffer.size()) <= 0)
                return;
        }
    });
}

inline void start_door(Door& door, const Variant& variant, const std::filesystem::path& directory,
                       int door_end) {
    const std::string where = directory.string();
    const char* charset = variant.utf8 ? "utf8" : "cp437";
    auto exec_door = [&] {
        if (::chdir(where.c_str()) != 0) ::_exit(127);
        ::setenv("TERM", "xterm-256color", 1);
        if (variant.kind == Kind::raw_pty) {
            ::dup2(door_end, STDIN_FILENO);
            ::dup2(door_end, STDOUT_FILENO);
            ::execl(POLLWICK_BINARY, POLLWICK_BINARY, "--stdio", "--charset", charset, "--sessions",
                    "sessions", "door.cfg", static_cast<char*>(nullptr));
        } else {
            ::dup2(door_end, 5);
            ::execl(POLLWICK_BINARY, POLLWICK_BINARY, "--socket", "5", "--no-telnet", "--charset",
                    charset, "--sessions", "sessions", "door.cfg", static_cast<char*>(nullptr));
        }
        ::_exit(127);
    };
    if (variant.onlooker == Onlooker::sysop) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        door.pid = ::forkpty(&door.pty, nullptr, nullptr, &size);
        if (door.pid == 0) exec_door();
        door.reader = read_terminal(door.pty, door.reading);
        return;
    }
    door.pid = ::fork();
    if (door.pid == 0) {
        ::setsid(); // no controlling terminal: headless, as under a BBS
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd : {0, 1, 2})
            if (variant.kind != Kind::raw_pty || fd == 2) ::dup2(null, fd);
        exec_door();
    }
}

inline void stop_process(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

inline void stop_door(Door& door) {
    stop_process(door.pid);
    door.reading = false;
    if (door.reader.joinable()) door.reader.join();
    close_fd(door.pty);
}

// `pollwick watch` of the directory's only session on a pseudo-terminal
// that is read all along.
struct Watcher {
    pid_t pid = -1;
    int pty = -1;
    std::atomic<bool> reading{true};
    std::atomic<std::size_t> got{0};
    std::thread reader;
};

inline void start_watcher(Watcher& watcher, const std::filesystem::path& directory) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    const std::string where = directory.string();
    watcher.pid = ::forkpty(&watcher.pty, nullptr, nullptr, &size);
    if (watcher.pid == 0) {
        if (::chdir(where.c_str()) != 0) ::_exit(127);
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::execl(POLLWICK_BINARY, POLLWICK_BINARY, "watch", "--sessions", "sessions",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    watcher.reader = std::thread([&watcher] {
        std::vector<char> buffer(65536);
        while (watcher.reading) {
            pollfd readable{watcher.pty, POLLIN, 0};
            if (::poll(&readable, 1, 50) <= 0) continue;
            const ssize_t n = ::read(watcher.pty, buffer.data(), buffer.size());
            if (n <= 0) return;
            watcher.got += static_cast<std::size_t>(n);
        }
    });
}

inline void stop_watcher(Watcher& watcher) {
    stop_process(watcher.pid);
    watcher.reading = false;
    if (watcher.reader.joinable()) watcher.reader.join();
    close_fd(watcher.pty);
}

inline bool wait_until(const std::atomic<std::size_t>& value, std::size_t at_least) {
    const auto give_up = SteadyClock::now() + std::chrono::seconds(10);
    while (value < at_least)
        if (SteadyClock::now() > give_up)
            return false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

// Reads until the stream ends with text (bytes before it are discarded).
inline bool read_until(int fd, std::string_view text) {
    const auto give_up = SteadyClock::now() + std::chrono::seconds(10);
    std::string seen;
    char buffer[4096];
    while (!std::string_view(seen).ends_with(text)) {
        if (SteadyClock::now() > give_up) return false;
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 100) <= 0) continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(n));
        if (seen.size() > 4096) seen.erase(0, seen.size() - 256);
    }
    return true;
}

// From the fork that execs the door to the menu's prompt. With a watcher,
// the door first stops at the page prompt, the watcher attaches and shows
// the screen, and the run is timed from the caller's first byte after its
// "N" to the last, as cat's is then (first_to_last).
inline Run door_run(const Variant& variant, const std::filesystem::path& directory) {
    Channel channel = make_channel(variant.kind);
    Door door;
    Watcher watcher;
    Run run;
    const bool watched = variant.onlooker == Onlooker::watcher;
    if (!watched && ::write(channel.caller_out, "N", 1) != 1) std::perror("write");
    const auto start = SteadyClock::now();
    start_door(door, variant, directory, channel.door_end);
    close_fd(channel.door_end);
    bool ready = true;
    if (watched) {
        ready = read_until(channel.caller_in, page_prompt);
        start_watcher(watcher, directory);
        ready = ready && wait_until(watcher.got, 2000);
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the first frame settles
        if (ready && ::write(channel.caller_out, "N", 1) != 1) std::perror("write");
    }
    Received received;
    if (ready) received = drain(channel.caller_in, menu_prompt);
    const auto end = received.bytes ? received.last : SteadyClock::now();
    run.seconds = std::chrono::duration<double>(end - (watched ? received.first : start)).count();
    run.received = received;
    stop_watcher(watcher);
    stop_door(door);
    close_all(channel);
    return run;
}

inline Run cat_run(Kind kind, const std::string& path, bool first_to_last) {
    Channel channel = make_channel(kind);
    Received received;
    std::thread caller([&] { received = drain(channel.caller_in, {}); });
    const auto start = SteadyClock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(channel.door_end, STDOUT_FILENO);
        ::execlp("cat", "cat", path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    close_fd(channel.door_end);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A pty's master reads EIO once cat's slave, the last one, is closed.
    caller.join();
    const auto end = received.bytes ? received.last : SteadyClock::now();
    close_all(channel);
    return {std::chrono::duration<double>(end - (first_to_last ? received.first : start)).count(),
            received};
}

// Lines of 79 columns, each in a colour of its own, with code page 437
// boxes and shades; CR LF line ends as sysops' editors save them.
inline std::string ansi_screen(std::size_t bytes) {
    std::string text;
    const std::string glyphs = "\xB0\xB1\xB2\xDB\xC4\xCD\xBA\xC9\xBB";
    for (int line = 0; text.size() < bytes; ++line) {
        text += "\x1B[" + std::to_string(line % 2) + ";3" + std::to_string(1 + line % 7) + "m";
        for (int column = 0; column < 79; ++column)
            text.push_back(column % 8 == 0
                               ? glyphs[static_cast<std::size_t>(line + column) % glyphs.size()]
                               : static_cast<char>('A' + (line + column) % 26));
        text += "\r\n";
    }
    text.resize(bytes);
    return text;
}

inline const char* onlooker_name(Onlooker onlooker) {
    switch (onlooker) {
    case Onlooker::sysop:
        return "sysop screen present";
    case Onlooker::watcher:
        return "headless, a watcher attached";
    default:
        return "headless, no watcher";
    }
}

// Door and cat in turns, so both see the same load; MB/s of what the caller got.
inline int compare_with_cat(const Variant& variant, const char* channel_name, double megabytes,
                            int rounds) {
    ::signal(SIGPIPE, SIG_IGN);
    std::string scratch =
        (std::filesystem::temp_directory_path() / "pollwick-output-XXXXXX").string();
    if (!::mkdtemp(scratch.data())) return 1;
    const std::filesystem::path directory = scratch;
    // At least a page, so that the caller's "N" answers the page prompt.
    const std::string screen =
        ansi_screen(std::max<std::size_t>(static_cast<std::size_t>(megabytes * 1e6), 4000));
    prepare_directory(directory, screen);
    const std::string path = (directory / "menu.scr").string();
    const bool first_to_last = variant.onlooker == Onlooker::watcher;
    Samples door, cat;
    Run last_door, last_cat;
    for (int i = 0; i < rounds; ++i) {
        last_door = door_run(variant, directory);
        last_cat = cat_run(variant.kind, path, first_to_last);
        if (last_door.received.bytes < screen.size() * 9 / 10) {
            std::fprintf(stderr, "the door sent only %zu bytes\n", last_door.received.bytes);
            std::filesystem::remove_all(directory);
            return 1;
        }
        door.add(static_cast<double>(last_door.received.bytes) / 1e6 / last_door.seconds);
        cat.add(static_cast<double>(last_cat.received.bytes) / 1e6 / last_cat.seconds);
    }
    std::filesystem::remove_all(directory);
    std::printf("%.1f MB ANSI screen; the caller got %zu bytes from the door (%zu reads), %zu from "
                "cat (%zu reads)\n",
                megabytes, last_door.received.bytes, last_door.received.reads,
                last_cat.received.bytes, last_cat.received.reads);
    const std::string figure = std::string("ANSI screen to a caller on ") + channel_name + ", " +
                               onlooker_name(variant.onlooker) +
                               (variant.utf8 ? ", UTF-8 caller" : "") +
                               (first_to_last ? ", MB/s from the first byte to the last"
                                              : ", MB/s from exec to the last byte");
    report(figure.c_str(), "MB/s", door, "cat", cat, false);
    return 0;
}

} // namespace bench
