// What a door waiting at its menu costs the machine, and how fast it answers
// a key: the real binary in a local logon on a pseudo-terminal. Beside it,
// in the same window, a process blocked in poll(-1) shows what doing
// nothing costs: its wake-ups (context switches) and processor time.
//
//     idle_bench [idle seconds, default 10] [key presses, default 50]
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/process_time.h"
#include "support/scratch.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::cpu_seconds;
using std::chrono::milliseconds;

struct Door {
    pid_t pid = -1;
    int pty = -1;
    std::string output;
};

// Reads what is there until the pty has been quiet for `quiet` or `limit` has passed.
void drain(Door& door, milliseconds quiet, milliseconds limit = milliseconds(5000)) {
    auto give_up = Clock::now() + limit;
    char buffer[8192];
    while (Clock::now() < give_up) {
        pollfd readable{door.pty, POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(quiet.count())) <= 0) return;
        ssize_t got = ::read(door.pty, buffer, sizeof buffer);
        if (got <= 0) return;
        door.output.append(buffer, static_cast<std::size_t>(got));
    }
}

bool wait_for(Door& door, std::string_view text, milliseconds limit = milliseconds(10000)) {
    auto give_up = Clock::now() + limit;
    while (door.output.find(text) == std::string::npos) {
        if (Clock::now() >= give_up) return false;
        drain(door, milliseconds(50), milliseconds(100));
    }
    return true;
}

void send(const Door& door, std::string_view bytes) {
    if (::write(door.pty, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::perror("write to the door");
}

// Voluntary and involuntary context switches: every wake-up is one.
long context_switches(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    long total = 0;
    for (std::string line; std::getline(status, line);)
        if (line.find("ctxt_switches:") != std::string::npos)
            total += std::stol(line.substr(line.find(':') + 1));
    return total;
}

// The anchor: a process that waits for input that never comes.
pid_t start_poller() {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        pollfd never{pipe_fds[0], POLLIN, 0};
        for (;;) ::poll(&never, 1, -1);
    }
    return pid;
}

Door start_door(const std::string& directory) {
    Door door;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    door.pid = ::forkpty(&door.pty, nullptr, nullptr, &size);
    if (door.pid == 0) {
        if (::chdir(directory.c_str()) != 0) ::_exit(127);
        ::setenv("TERM", "xterm-256color", 1);
        ::execl(POLLWICK_BINARY, POLLWICK_BINARY, "door.cfg", "LOCAL", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return door;
}

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

// Each "A" switches the colour mode, so the menu comes back in other colours
// and the console has cells to send; an unknown key would redraw an identical
// screen, which the console rightly does not send at all.
std::vector<double> key_latencies(Door& door, int presses) {
    std::vector<double> latencies;
    for (int press = 0; press < presses; ++press) {
        drain(door, milliseconds(30));
        auto sent = Clock::now();
        send(door, "A");
        pollfd readable{door.pty, POLLIN, 0};
        if (::poll(&readable, 1, 5000) <= 0) break;
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
    return latencies;
}

} // namespace

int main(int argc, char** argv) {
    const double idle_seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const int presses = argc > 2 ? std::atoi(argv[2]) : 50;

    const testing_support::ScratchDirectory scratch;
    const std::string& directory = scratch.path();
    if (directory.empty()) return 1;
    std::ofstream(directory + "/door.cfg") << "GAP\n/nowhere\nBench BBS\nSysop\n0\n";

    Door door = start_door(directory);
    int code = 1;
    if (door.pid > 0 && wait_for(door, "Please enter your name: ")) {
        send(door, "Bench Caller\r");
        if (wait_for(door, "Your Choice")) {
            drain(door, milliseconds(500));
            const pid_t poller = start_poller();
            ::usleep(100'000);
            const double cpu_before = cpu_seconds(door.pid);
            const double poller_cpu_before = cpu_seconds(poller);
            const long switches_before = context_switches(door.pid);
            const long poller_switches_before = context_switches(poller);
            const auto wall_before = Clock::now();
            // Nothing is read from the pty meanwhile: the door has nothing to send.
            ::usleep(static_cast<useconds_t>(idle_seconds * 1e6));
            const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
            const double cpu = cpu_seconds(door.pid) - cpu_before;
            const double poller_cpu = cpu_seconds(poller) - poller_cpu_before;
            const long wakeups = context_switches(door.pid) - switches_before;
            const long poller_wakeups = context_switches(poller) - poller_switches_before;
            ::kill(poller, SIGKILL);
            ::waitpid(poller, nullptr, 0);
            std::printf("idle at the menu over %.1f s (%s)\n", wall,
                        "no watchdog due: the next is the minute change");
            std::printf("  door:   %.2f wake-ups/s   %.4f%% of one core (%.3f s CPU)\n",
                        static_cast<double>(wakeups) / wall, 100.0 * cpu / wall, cpu);
            std::printf("  anchor: %.2f wake-ups/s   %.4f%% of one core (poll(-1))\n",
                        static_cast<double>(poller_wakeups) / wall, 100.0 * poller_cpu / wall);

            std::vector<double> latencies = key_latencies(door, presses);
            if (!latencies.empty())
                std::printf("key to first byte of the redrawn menu over %zu presses: "
                            "median %.2f ms, 90th percentile %.2f ms, worst %.2f ms\n",
                            latencies.size(), percentile(latencies, 0.5),
                            percentile(latencies, 0.9),
                            *std::max_element(latencies.begin(), latencies.end()));
            code = latencies.size() == static_cast<std::size_t>(presses) ? 0 : 1;
            send(door, "q");
            drain(door, milliseconds(3000));
        }
    }
    if (door.pid > 0) {
        ::kill(door.pid, SIGKILL);
        ::waitpid(door.pid, nullptr, 0);
    }
    if (code != 0) std::fprintf(stderr, "the door did not reach its menu or stopped answering\n");
    return code;
}
