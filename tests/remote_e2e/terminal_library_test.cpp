// The door maps ncursesw only when it has a terminal to paint: a headless
// session, the usual one under a BBS, starts without it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "support/case_name.h"
#include "support/drop_file.h"
#include "support/scratch.h"

namespace {

using testing_support::PrintTo;
using testing_support::ScratchDirectory;
using SteadyClock = std::chrono::steady_clock;

const std::string prompt = "Your Choice (V C R L D N A Q): ";

struct Door {
    pid_t pid = -1;
    int caller = -1;   // the caller's end of the socket pair
    int terminal = -1; // the sysop's terminal (a pty master), or -1
};

// The door with its caller on a socket; on a pty of its own as the
// sysop's terminal, or headless in a session without one.
Door start_door(const ScratchDirectory& dir, bool with_terminal) {
    std::array<int, 2> pair{};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair.data()) != 0) return {};
    Door door;
    door.caller = pair[1];
    auto exec_door = [&] {
        ::dup2(pair[0], 5);
        const int null_fd = ::open("/dev/null", O_RDWR);
        ::dup2(null_fd, STDERR_FILENO);
        if (!with_terminal) {
            ::dup2(null_fd, STDIN_FILENO);
            ::dup2(null_fd, STDOUT_FILENO);
        }
        if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
        ::setenv("TERM", "xterm-256color", 1);
        ::execl(POLLWICK_BINARY, POLLWICK_BINARY, "--socket", "5", "--no-telnet", "--charset",
                "cp437", "--sessions", "sessions", "door.cfg", static_cast<char*>(nullptr));
        ::_exit(127);
    };
    if (with_terminal) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        door.pid = ::forkpty(&door.terminal, nullptr, nullptr, &size);
    } else {
        door.pid = ::fork();
        if (door.pid == 0) ::setsid();
    }
    if (door.pid == 0) exec_door();
    ::close(pair[0]);
    return door;
}

// Reads the caller's socket until the menu's prompt, the sysop's terminal
// read meanwhile (and dropped) so that painting it never blocks the door.
bool menu_reached(const Door& door) {
    const auto give_up = SteadyClock::now() + std::chrono::seconds(10);
    std::string got;
    std::array<char, 4096> buffer{};
    while (got.find(prompt) == std::string::npos) {
        if (SteadyClock::now() > give_up) return false;
        std::array<pollfd, 2> fds{{{door.caller, POLLIN, 0}, {door.terminal, POLLIN, 0}}};
        if (::poll(fds.data(), door.terminal >= 0 ? 2 : 1, 100) <= 0) continue;
        if (fds[1].revents & POLLIN) (void)!::read(door.terminal, buffer.data(), buffer.size());
        if (!(fds[0].revents & POLLIN)) continue;
        const ssize_t n = ::read(door.caller, buffer.data(), buffer.size());
        if (n <= 0) return false;
        got.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return true;
}

std::string mapped_files(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::ostringstream text;
    text << maps.rdbuf();
    return text.str();
}

struct LibraryCase {
    const char* name;
    bool with_terminal;
    bool curses_mapped;
};

class TerminalLibrary : public testing::TestWithParam<LibraryCase> {};

TEST_P(TerminalLibrary, IsMappedOnlyWhenTheDoorHasATerminal) {
    const LibraryCase& c = GetParam();
    ScratchDirectory dir;
    dir.write("door.cfg", testing_support::door_cfg(dir.path()));
    dir.write("DOOR.SYS", testing_support::remote_door_sys("19200"));
    Door door = start_door(dir, c.with_terminal);
    ASSERT_GT(door.pid, 0);
    const bool reached = menu_reached(door);
    const std::string maps = mapped_files(door.pid);
    ::kill(door.pid, SIGKILL);
    ::waitpid(door.pid, nullptr, 0);
    ::close(door.caller);
    if (door.terminal >= 0) ::close(door.terminal);
    ASSERT_TRUE(reached);
    EXPECT_EQ(maps.find("libncursesw") != std::string::npos, c.curses_mapped) << maps;
    EXPECT_EQ(maps.find("libtinfo") != std::string::npos, c.curses_mapped) << maps;
}

INSTANTIATE_TEST_SUITE_P(Sessions, TerminalLibrary,
                         testing::Values(LibraryCase{"Headless", false, false},
                                         LibraryCase{"SysopTerminal", true, true}),
                         testing_support::CaseName());

} // namespace
