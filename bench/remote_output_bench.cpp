// How fast the door sends a large ANSI screen to a caller on standard
// output, beside cat of the same file into the same kind of channel, in the
// same run. The door side is OrbDisplayFile through the door library
// in-process (local emulator included); the caller reads as fast as it can.
//
// Write calls are counted on a packet socket pair: every write() or send()
// arrives as one message, so the reader's message count is the writer's
// number of write calls, for the door and for cat alike. A pipe is measured
// for throughput only.
//
//     remote_output_bench [megabytes, default 1] [rounds, default 5]
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "door/comm_backend.h"
#include "door/door.h"
#include "door/stdio_comm.h"
#include "host/signals.h"
#include "screen/lowlevel.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

enum class Kind { pipe, packets };

struct Channel {
    int door_in = -1, door_out = -1;     // the door's standard input and output
    int caller_in = -1, caller_out = -1; // what the caller reads and types on
};

Channel make_channel(Kind kind) {
    Channel c;
    std::array<int, 2> a{}, b{};
    if (kind == Kind::packets) {
        ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, a.data());
        c.door_in = a[0];
        c.door_out = ::fcntl(a[0], F_DUPFD_CLOEXEC, 0);
        c.caller_in = a[1];
        c.caller_out = ::fcntl(a[1], F_DUPFD_CLOEXEC, 0);
    } else {
        ::pipe2(a.data(), O_CLOEXEC);
        ::pipe2(b.data(), O_CLOEXEC);
        c.door_in = a[0];
        c.caller_out = a[1];
        c.caller_in = b[0];
        c.door_out = b[1];
    }
    return c;
}

void close_all(Channel& c) {
    for (int* fd : {&c.door_in, &c.door_out, &c.caller_in, &c.caller_out}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

struct Received {
    std::size_t bytes = 0;
    std::size_t reads = 0;
};

// The caller: reads until the end of file.
Received drain(int fd) {
    Received got;
    std::string buffer(256 * 1024, '\0');
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return got;
        got.bytes += static_cast<std::size_t>(n);
        ++got.reads;
    }
}

struct Run {
    double seconds = 0;
    Received received;
};

class ChannelDriver final : public door::CommDriver {
  public:
    explicit ChannelDriver(const Channel& channel) : channel_(channel) {}
    bool fossil_present() override { return true; }
    std::unique_ptr<door::CommBackend> open(int, bool) override {
        return door::open_stdio_line(channel_.door_in, channel_.door_out);
    }

  private:
    const Channel& channel_;
};

Run door_run(Kind kind, const std::string& path) {
    Channel channel = make_channel(kind);
    ChannelDriver driver(channel);
    door::set_comm_driver(&driver);
    OrbBaudRate = 38400;
    OrbDetectFOSSIL();
    OrbCommOpen(1);
    // "N" answers the first page prompt: nonstop to the end.
    if (::write(channel.caller_out, "N", 1) != 1) std::perror("write");
    UIFill(1, 1, 25, 80, ' ', 7);
    UICursorMove(1, 1);

    Received received;
    std::thread caller([&] { received = drain(channel.caller_in); });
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

Run cat_run(Kind kind, const std::string& path) {
    Channel channel = make_channel(kind);
    Received received;
    std::thread caller([&] { received = drain(channel.caller_in); });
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
std::string ansi_screen(std::size_t bytes) {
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

// The best of the rounds: the least disturbed by the rest of the machine.
Run best_of(int rounds, Run (*run)(Kind, const std::string&), Kind kind, const std::string& path) {
    Run best;
    for (int i = 0; i < rounds; ++i) {
        Run r = run(kind, path);
        if (i == 0 || r.seconds < best.seconds) best = r;
    }
    return best;
}

void report(const char* who, const char* channel, const Run& run, bool counts_writes) {
    const double mb = static_cast<double>(run.received.bytes) / 1e6;
    std::printf("%-6s %-14s %9zu bytes %8.2f ms %8.1f MB/s", who, channel, run.received.bytes,
                run.seconds * 1e3, mb / run.seconds);
    if (counts_writes) std::printf("   %6zu write calls", run.received.reads);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 1.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    host::install_signal_handlers();

    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "pollwick-remote-bench.ans";
    std::ofstream(path, std::ios::binary) << ansi_screen(static_cast<std::size_t>(megabytes * 1e6));
    std::printf("%.1f MB ANSI screen, best of %d rounds; the door sends each CR LF as LF CR, and "
                "one page prompt\n",
                megabytes, rounds);

    for (Kind kind : {Kind::packets, Kind::pipe}) {
        const bool packets = kind == Kind::packets;
        const char* channel = packets ? "packet socket" : "pipe";
        report("door", channel, best_of(rounds, door_run, kind, path.string()), packets);
        report("cat", channel, best_of(rounds, cat_run, kind, path.string()), packets);
    }
    std::filesystem::remove(path);
    return 0;
}
