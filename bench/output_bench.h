#pragma once
// The door sending a large ANSI screen file to a caller, beside cat of the
// same file into the same kind of channel: OrbDisplayFile through the door
// library in-process, the local emulator included (a headless session); the
// caller reads as fast as it can.
#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "bench/ratio.h"
#include "door/comm_backend.h"
#include "door/door.h"
#include "door/stdio_comm.h"
#include "host/signals.h"
#include "screen/lowlevel.h"
#include "support/fake_comm_driver.h"

namespace bench {

using SteadyClock = std::chrono::steady_clock;

enum class Kind { stream_socket, packet_socket, raw_pty };

struct Channel {
    int door_in = -1, door_out = -1;     // the door's standard input and output
    int caller_in = -1, caller_out = -1; // what the caller reads and types on
};

inline Channel make_channel(Kind kind) {
    Channel c;
    std::array<int, 2> a{};
    if (kind == Kind::raw_pty) {
        int master = -1, slave = -1;
        ::openpty(&master, &slave, nullptr, nullptr, nullptr);
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
        c.door_in = slave;
        c.door_out = ::fcntl(slave, F_DUPFD_CLOEXEC, 0);
        c.caller_in = master;
        c.caller_out = ::fcntl(master, F_DUPFD_CLOEXEC, 0);
        return c;
    }
    const int type = kind == Kind::packet_socket ? SOCK_SEQPACKET : SOCK_STREAM;
    ::socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, a.data());
    c.door_in = a[0];
    c.door_out = ::fcntl(a[0], F_DUPFD_CLOEXEC, 0);
    c.caller_in = a[1];
    c.caller_out = ::fcntl(a[1], F_DUPFD_CLOEXEC, 0);
    return c;
}

inline void close_all(Channel& c) {
    for (int* fd : {&c.door_in, &c.door_out, &c.caller_in, &c.caller_out}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

struct Received {
    std::size_t bytes = 0;
    std::size_t reads = 0;
};

// The caller: reads until the end of file, or until `expected` bytes came
// (a pty's master never sees an end of file while the slave is open).
inline Received drain(int fd, std::size_t expected) {
    Received got;
    std::string buffer(256 * 1024, '\0');
    while (got.bytes < expected) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return got;
        got.bytes += static_cast<std::size_t>(n);
        ++got.reads;
    }
    return got;
}

struct Run {
    double seconds = 0;
    Received received;
};

// What the caller is sent: no CR from the file, every LF as LF CR, and the
// page prompt once with the line that blanks it.
inline std::size_t door_bytes(const std::string& screen) {
    std::size_t size = screen.size();
    for (char c : screen) size += (c == '\n') - (c == '\r');
    return size + 31 + 33;
}

inline Run door_run(Kind kind, const std::string& path, std::size_t expected) {
    Channel channel = make_channel(kind);
    testing_support::FakeCommDriver<> driver(
        true, [&channel](int) { return door::open_stdio_line(channel.door_in, channel.door_out); });
    door::set_comm_driver(&driver);
    OrbBaudRate = 38400;
    OrbDetectFOSSIL();
    OrbCommOpen(1);
    // "N" answers the first page prompt: nonstop to the end.
    if (::write(channel.caller_out, "N", 1) != 1) std::perror("write");
    UIFill(1, 1, 25, 80, ' ', 7);
    UICursorMove(1, 1);

    Received received;
    std::thread caller([&] { received = drain(channel.caller_in, expected); });
    const auto start = SteadyClock::now();
    OrbDisplayFile(path.c_str());
    OrbCommClose(); // sends what is still held
    ::shutdown(channel.door_out, SHUT_WR);
    ::close(std::exchange(channel.door_out, -1));
    ::close(std::exchange(channel.door_in, -1));
    caller.join();
    const std::chrono::duration<double> took = SteadyClock::now() - start;
    door::set_comm_driver(nullptr);
    close_all(channel);
    return {took.count(), received};
}

inline Run cat_run(Kind kind, const std::string& path, std::size_t expected) {
    Channel channel = make_channel(kind);
    Received received;
    std::thread caller([&] { received = drain(channel.caller_in, expected); });
    const auto start = SteadyClock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(channel.door_out, STDOUT_FILENO);
        ::execlp("cat", "cat", path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(std::exchange(channel.door_out, -1));
    ::close(std::exchange(channel.door_in, -1));
    int status = 0;
    ::waitpid(pid, &status, 0);
    caller.join();
    const std::chrono::duration<double> took = SteadyClock::now() - start;
    close_all(channel);
    return {took.count(), received};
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

// Door and cat in turns, so both see the same load; MB/s of what the caller got.
inline int compare_with_cat(Kind kind, const char* figure, double megabytes, int rounds) {
    host::install_signal_handlers();
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("pollwick-output-bench-" + std::to_string(::getpid()) + ".ans");
    const std::string screen = ansi_screen(static_cast<std::size_t>(megabytes * 1e6));
    std::ofstream(path, std::ios::binary) << screen;
    const std::size_t door_expected = door_bytes(screen);
    Samples door, cat;
    std::size_t door_got = 0, cat_got = 0, door_writes = 0, cat_writes = 0;
    for (int i = 0; i < rounds; ++i) {
        const Run d =
            door_run(kind, path.string(), kind == Kind::raw_pty ? door_expected : SIZE_MAX);
        const Run c =
            cat_run(kind, path.string(), kind == Kind::raw_pty ? screen.size() : SIZE_MAX);
        door.add(static_cast<double>(d.received.bytes) / 1e6 / d.seconds);
        cat.add(static_cast<double>(c.received.bytes) / 1e6 / c.seconds);
        door_got = d.received.bytes;
        cat_got = c.received.bytes;
        door_writes = d.received.reads;
        cat_writes = c.received.reads;
    }
    std::filesystem::remove(path);
    std::printf("%.1f MB ANSI screen; the caller got %zu bytes from the door (%zu reads), %zu from "
                "cat (%zu reads)\n",
                megabytes, door_got, door_writes, cat_got, cat_writes);
    report(figure, "MB/s", door, "cat", cat, false);
    return 0;
}

} // namespace bench
