// How fast a caller on a socket sees the echo of a key typed at a prompt,
// beside a blocking C echo (read one byte, write it back) on the same kind
// of socket pair, in the same run. The door is the real binary at the
// prompt for a new booth's subject; the keys alternate a letter and a
// backspace, so the line never fills. Keys come 5 ms apart, faster than
// anyone types, and back to back (each as soon as the last echo is read),
// as a paste or a terminal's key repeat sends them.
//
//     key_echo_bench [sysop | headless, default both] [keys, default 400]
//                    [spacing: 5 | 0 (back to back), default both]
//
// "sysop": the door's standard input and output are a pseudo-terminal, so
// it paints the sysop's screen as it goes; "headless": no terminal at all.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "bench/ratio.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int handle = 5;

// Reads what the socket has until text shows up or the time runs out.
bool wait_for(int fd, std::string& seen, std::string_view text, int limit_ms = 10'000) {
    const auto give_up = Clock::now() + std::chrono::milliseconds(limit_ms);
    char buffer[4096];
    while (seen.find(text) == std::string::npos) {
        if (Clock::now() >= give_up) return false;
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 100) <= 0) continue;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// One key's round trip: from the write to the whole echo read back, in
// microseconds; negative when the echo never came.
double round_trip(int fd, char key, std::size_t echo_length, int spacing_ms) {
    if (spacing_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(spacing_ms));
    const auto sent = Clock::now();
    if (::write(fd, &key, 1) != 1) return -1;
    std::size_t got = 0;
    char buffer[64];
    while (got < echo_length) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 5000) <= 0) return -1;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return -1;
        got += static_cast<std::size_t>(n);
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - sent).count();
}

struct Door {
    pid_t pid = -1;
    int caller = -1; // the caller's end of the socket pair
    int pty = -1;    // the sysop's terminal, or -1
    std::atomic<bool> draining{true};
    std::thread drainer;
};

void start_door(Door& door, const std::string& directory, bool sysop) {
    int pair[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    door.caller = pair[0];
    auto exec_door = [&] {
        ::dup2(pair[1], handle);
        if (::chdir(directory.c_str()) != 0) ::_exit(127);
        ::setenv("TERM", "xterm-256color", 1);
        ::execl(POLLWICK_BINARY, POLLWICK_BINARY, "--socket", "5", "--no-telnet", "--charset",
                "cp437", "door.cfg", static_cast<char*>(nullptr));
        ::_exit(127);
    };
    if (sysop) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        door.pid = ::forkpty(&door.pty, nullptr, nullptr, &size);
        if (door.pid == 0) exec_door();
        // The sysop's screen is read and thrown away, as a terminal would show it.
        door.drainer = std::thread([&door] {
            char buffer[65536];
            while (door.draining) {
                pollfd readable{door.pty, POLLIN, 0};
                if (::poll(&readable, 1, 100) > 0 && ::read(door.pty, buffer, sizeof buffer) <= 0)
                    return;
            }
        });
    } else {
        door.pid = ::fork();
        if (door.pid == 0) {
            ::setsid();
            const int null = ::open("/dev/null", O_RDWR);
            for (int fd : {0, 1, 2}) ::dup2(null, fd);
            exec_door();
        }
    }
    ::close(pair[1]);
}

void stop_door(Door& door) {
    if (door.pid > 0) {
        ::kill(door.pid, SIGKILL);
        ::waitpid(door.pid, nullptr, 0);
    }
    door.draining = false;
    if (door.drainer.joinable()) door.drainer.join();
    for (int fd : {door.caller, door.pty})
        if (fd >= 0) ::close(fd);
}

bench::Samples door_echoes(const std::string& directory, bool sysop, int keys, int spacing_ms) {
    bench::Samples samples;
    Door door;
    start_door(door, directory, sysop);
    std::string seen;
    if (wait_for(door.caller, seen, "Your Choice") && ::write(door.caller, "c", 1) == 1 &&
        wait_for(door.caller, seen, "Enter a brief description of the booth: ")) {
        ::usleep(200'000); // the rest of the screen settles
        for (int i = 0; i < keys; ++i) {
            const bool letter = i % 2 == 0;
            const double us =
                round_trip(door.caller, letter ? 'a' : '\b', letter ? 1 : 3, spacing_ms);
            if (us < 0) break;
            samples.add(us);
        }
    }
    stop_door(door);
    return samples;
}

bench::Samples c_echoes(int keys, int spacing_ms) {
    bench::Samples samples;
    int pair[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pair[0]);
        char byte;
        while (::read(pair[1], &byte, 1) == 1)
            if (::write(pair[1], &byte, 1) != 1) break;
        ::_exit(0);
    }
    ::close(pair[1]);
    for (int i = 0; i < keys; ++i) {
        const double us = round_trip(pair[0], 'a', 1, spacing_ms);
        if (us < 0) break;
        samples.add(us);
    }
    ::close(pair[0]);
    ::waitpid(pid, nullptr, 0);
    return samples;
}

std::string door32_sys() {
    return "2\r\n5\r\n38400\r\nMystic BBS 1.12\r\n7\r\nBench Caller\r\nBench Caller\r\n30\r\n60\r\n"
           "1\r\n1\r\n";
}

} // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "both";
    const int keys = argc > 2 ? std::max(2, std::atoi(argv[2])) : 400;
    ::signal(SIGPIPE, SIG_IGN);

    std::string directory =
        (std::filesystem::temp_directory_path() / "pollwick-echo-XXXXXX").string();
    if (!::mkdtemp(directory.data())) return 1;
    std::ofstream(directory + "/door.cfg") << "DOOR32\n" << directory << "\nBench BBS\nSysop\n0\n";
    std::ofstream(directory + "/DOOR32.SYS") << door32_sys();

    int code = 0;
    const std::string spacing = argc > 3 ? argv[3] : "both";
    for (const int spacing_ms : {5, 0}) {
        if (spacing != "both" && std::atoi(spacing.c_str()) != spacing_ms) continue;
        for (const bool sysop : {true, false}) {
            if (which != "both" && which != (sysop ? "sysop" : "headless")) continue;
            // The door and the anchor in turns, so both see the same load.
            bench::Samples door, anchor;
            for (int round = 0; round < 3; ++round) {
                for (double us : door_echoes(directory, sysop, keys / 3, spacing_ms).values)
                    door.add(us);
                for (double us : c_echoes(keys / 3, spacing_ms).values) anchor.add(us);
            }
            if (door.values.empty()) {
                std::fprintf(stderr, "the door did not reach its prompt or stopped echoing\n");
                code = 1;
                continue;
            }
            const std::string figure = std::string("key to echo at a prompt, ") +
                                       (sysop ? "sysop screen present" : "headless") +
                                       (spacing_ms ? ", keys 5 ms apart" : ", keys back to back") +
                                       ", microseconds";
            bench::report(figure.c_str(), "us", door, "blocking C echo on a socket pair", anchor,
                          true);
        }
    }
    std::filesystem::remove_all(directory);
    return code;
}
