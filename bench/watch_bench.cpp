// What a sysop's watcher costs a session: the door's idle CPU at the menu
// with a watcher attached against the same door with none, and a key from
// the watcher's terminal to the caller's first byte against the same key
// typed by the caller. The door runs as BBS packages start it: no terminal,
// the caller on a socket pair.
//
//     watch_bench [idle seconds per round, default 3] [key presses, default 40]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "bench/process_time.h"
#include "ratio.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::cpu_seconds;
using std::chrono::milliseconds;

struct Process {
    pid_t pid = -1;
    int fd = -1; // the caller's socket end, or the watcher's pty
    std::string output;
};

void drain(Process& process, milliseconds quiet) {
    char buffer[8192];
    pollfd readable{process.fd, POLLIN, 0};
    while (::poll(&readable, 1, static_cast<int>(quiet.count())) > 0) {
        ssize_t got = ::read(process.fd, buffer, sizeof buffer);
        if (got <= 0) return;
        process.output.append(buffer, static_cast<std::size_t>(got));
    }
}

bool wait_for(Process& process, std::string_view text) {
    const auto give_up = Clock::now() + milliseconds(10000);
    while (process.output.find(text) == std::string::npos) {
        if (Clock::now() >= give_up) return false;
        drain(process, milliseconds(50));
    }
    return true;
}

void send(const Process& process, std::string_view bytes) {
    if (::write(process.fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::perror("write");
}

// How many times the process has been put on a processor (schedstat's
// third field): each wake-up is one.
double wake_ups(pid_t pid) {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    double on_cpu = 0, waiting = 0, slices = 0;
    schedstat >> on_cpu >> waiting >> slices;
    return slices;
}

Process start_door(const std::string& directory) {
    int pair[2];
    Process door;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return door;
    door.pid = ::fork();
    if (door.pid == 0) {
        ::setsid(); // no controlling terminal: headless, as under a BBS
        ::dup2(pair[1], 0);
        ::dup2(pair[1], 1);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        if (::chdir(directory.c_str()) != 0) ::_exit(127);
        ::execl(POLLWICK_BINARY, POLLWICK_BINARY, "door.cfg", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pair[1]);
    door.fd = pair[0];
    return door;
}

Process start_watcher(const std::string& directory) {
    Process watcher;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    watcher.pid = ::forkpty(&watcher.fd, nullptr, nullptr, &size);
    if (watcher.pid == 0) {
        if (::chdir(directory.c_str()) != 0) ::_exit(127);
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::execl(POLLWICK_BINARY, POLLWICK_BINARY, "watch", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return watcher;
}

struct Idle {
    double cpu_share = 0; // percent of one core
    double wakes_per_second = 0;
};

// What the door does while nothing happens; the watcher's pty is read all
// along, as a terminal would.
Idle idle(const Process& door, Process* watcher, double seconds) {
    const double before = cpu_seconds(door.pid), woken = wake_ups(door.pid);
    const auto start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        if (watcher != nullptr)
            drain(*watcher, milliseconds(100));
        else
            ::usleep(100'000);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return {100.0 * (cpu_seconds(door.pid) - before) / wall, (wake_ups(door.pid) - woken) / wall};
}

// "A" switches the colour mode and redraws the menu for the caller.
double key_to_caller_ms(Process& typist, Process& caller, Process* other) {
    drain(caller, milliseconds(30));
    if (other != nullptr) drain(*other, milliseconds(5));
    const auto sent = Clock::now();
    send(typist, "A");
    pollfd readable{caller.fd, POLLIN, 0};
    if (::poll(&readable, 1, 5000) <= 0) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
}

std::string door_sys() {
    std::string text;
    for (int line = 1; line <= 36; ++line)
        text += line == 1    ? "COM1:\r\n"
                : line == 2  ? "38400\r\n"
                : line == 10 ? "Bench Caller\r\n"
                : line == 19 ? "600\r\n"
                : line == 20 ? "GR\r\n"
                             : "0\r\n";
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const double round_seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const int presses = argc > 2 ? std::atoi(argv[2]) : 40;
    std::string directory =
        (std::filesystem::temp_directory_path() / "pollwick-bench-XXXXXX").string();
    if (!::mkdtemp(directory.data())) return 1;
    std::ofstream(directory + "/door.cfg") << "GAP\n" << directory << "\nBench BBS\nSysop\n0\n";
    std::ofstream(directory + "/DOOR.SYS") << door_sys();

    int code = 1;
    Process door = start_door(directory), watcher;
    if (door.pid > 0 && wait_for(door, "Your Choice")) {
        bench::Samples alone, watched, woken_alone, woken_watched, by_caller, by_watcher;
        for (int round = 0; round < 3; ++round) {
            const Idle figures = idle(door, nullptr, round_seconds);
            alone.add(figures.cpu_share);
            woken_alone.add(figures.wakes_per_second);
        }
        watcher = start_watcher(directory);
        if (watcher.pid > 0 && wait_for(watcher, "Your Choice")) {
            for (int round = 0; round < 3; ++round) {
                const Idle figures = idle(door, &watcher, round_seconds);
                watched.add(figures.cpu_share);
                woken_watched.add(figures.wakes_per_second);
            }
            for (int press = 0; press < presses; ++press) {
                by_caller.add(key_to_caller_ms(door, door, &watcher));
                by_watcher.add(key_to_caller_ms(watcher, door, &watcher));
            }
            bench::report("door's idle CPU at the menu with a watcher attached", "% core", watched,
                          "the same door with no watcher", alone, true);
            bench::report("door's wake-ups per second at the menu with a watcher attached", "/s",
                          woken_watched, "the same door with no watcher", woken_alone, true);
            bench::report("key to the caller's first byte, typed at the watcher", "ms", by_watcher,
                          "the same key typed by the caller", by_caller, true);
            code = 0;
        }
    }
    for (Process* process : {&watcher, &door})
        if (process->pid > 0) {
            ::kill(process->pid, SIGKILL);
            ::waitpid(process->pid, nullptr, 0);
        }
    std::filesystem::remove_all(directory);
    if (code != 0) std::fprintf(stderr, "the door or its watcher did not reach the menu\n");
    return code;
}
