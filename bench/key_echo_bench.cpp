// How fast a caller on a socket sees the echo of a key typed at a prompt,
// beside a blocking C echo (read one byte, write it back) on the same kind
// of socket pair, in the same run. The door is the real binary at the
// prompt for a new booth's subject; the keys alternate a letter and a
// backspace, so the line never fills. Keys come 5 ms apart, faster than
// anyone types, and back to back (each as soon as the last echo is read),
// as a paste or a terminal's key repeat sends them.
//
//     key_echo_bench [sysop | headless, default both] [keys, default 1200]
//                    [spacing: 5 | 0 (back to back), default both]
//                    [rounds, default 12]
//
// "sysop": the door's standard input and output are a pseudo-terminal, so
// it paints the sysop's screen as it goes; "headless": no terminal at all.
// The door and the anchor take turns round by round, each going first in
// every other round, and both answer the same keys the same way (a letter
// with itself, a backspace with backspace, space, backspace). With
// POLLWICK_BENCH_CPUS=A,B the keys are typed from CPU A and the echoers
// run on CPU B (the sysop screen's reader on neither); unset, nothing is
// pinned. On a shared machine A,A (one CPU for both sides) gives the
// steadiest figures: each key's trip is then the CPU work of both sides,
// with no wake-up of an idle CPU in it.
//
// Beside the anchor, a second C echo makes the door's own system calls: it
// waits in epoll_wait, then takes the key with a non-blocking recv and
// answers with send. A door that watches more than the caller's socket
// cannot block in the read itself, so this is the least such a design
// costs; its figure is printed under the anchor's, with the door's ratio
// to it.
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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

// The CPUs of POLLWICK_BENCH_CPUS: where the keys are typed, where they
// are echoed; -1 where nothing is pinned.
struct Pinning {
    int typist = -1;
    int echoer = -1;
};
Pinning pinning;

void pin_to(int cpu) {
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    ::sched_setaffinity(0, sizeof set, &set);
}

// Every CPU but the two pinned ones, for a helper that must not take turns
// with either side.
void keep_off_pinned() {
    if (pinning.echoer < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    for (int cpu = 0; cpu < cpus; ++cpu)
        if (cpu != pinning.typist && cpu != pinning.echoer) CPU_SET(cpu, &set);
    if (CPU_COUNT(&set) > 0) ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set);
}

Pinning pinning_from(const char* text) {
    Pinning p;
    if (!text || std::sscanf(text, "%d,%d", &p.typist, &p.echoer) != 2) return {};
    return p;
}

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
        pin_to(pinning.echoer);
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
            keep_off_pinned();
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

// The blocking echo: one read, one write a key.
void echo_blocking(int fd) {
    char byte;
    while (::read(fd, &byte, 1) == 1) {
        const bool erase = byte == '\b';
        if (::write(fd, erase ? "\b \b" : &byte, erase ? 3 : 1) != (erase ? 3 : 1)) break;
    }
}

// The door's calls: a wait in epoll_wait, a non-blocking recv, a send.
void echo_through_epoll(int fd) {
    const int set = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (set < 0 || ::epoll_ctl(set, EPOLL_CTL_ADD, fd, &event) != 0) return;
    for (;;) {
        epoll_event ready{};
        if (::epoll_wait(set, &ready, 1, -1) < 0) continue;
        char byte;
        const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN)) return;
        if (got < 0) continue;
        const bool erase = byte == '\b';
        const std::size_t length = erase ? 3 : 1;
        if (::send(fd, erase ? "\b \b" : &byte, length, MSG_DONTWAIT | MSG_NOSIGNAL) !=
            static_cast<ssize_t>(length))
            return;
    }
}

bench::Samples c_echoes(int keys, int spacing_ms, bool through_epoll) {
    bench::Samples samples;
    int pair[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    const pid_t pid = ::fork();
    if (pid == 0) {
        pin_to(pinning.echoer);
        ::close(pair[0]);
        if (through_epoll)
            echo_through_epoll(pair[1]);
        else
            echo_blocking(pair[1]);
        ::_exit(0);
    }
    ::close(pair[1]);
    for (int i = 0; i < keys; ++i) {
        const bool letter = i % 2 == 0;
        const double us = round_trip(pair[0], letter ? 'a' : '\b', letter ? 1 : 3, spacing_ms);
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
    const int keys = argc > 2 ? std::max(2, std::atoi(argv[2])) : 1200;
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 12;
    ::signal(SIGPIPE, SIG_IGN);
    pinning = pinning_from(std::getenv("POLLWICK_BENCH_CPUS"));
    pin_to(pinning.typist);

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
            bench::Samples door, anchor, calls;
            const int per_round = std::max(2, keys / rounds);
            auto door_round = [&] {
                for (double us : door_echoes(directory, sysop, per_round, spacing_ms).values)
                    door.add(us);
            };
            auto anchor_round = [&] {
                for (double us : c_echoes(per_round, spacing_ms, false).values) anchor.add(us);
                for (double us : c_echoes(per_round, spacing_ms, true).values) calls.add(us);
            };
            for (int round = 0; round < rounds; ++round) {
                if (round % 2 == 0) {
                    door_round();
                    anchor_round();
                } else {
                    anchor_round();
                    door_round();
                }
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
            std::printf("  beside: best %10.3f us   median %10.3f us   (C echo through epoll_wait, "
                        "recv, send; door/it: best %.3f   median %.3f)\n",
                        calls.best(true), calls.median(), door.best(true) / calls.best(true),
                        door.median() / calls.median());
        }
    }
    std::filesystem::remove_all(directory);
    return code;
}
