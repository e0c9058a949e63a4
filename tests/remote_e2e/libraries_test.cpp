// The door maps ncursesw only when it has a terminal to paint, and
// libtelnet only when its caller speaks telnet: a headless session on a raw
// socket, standard I/O or a serial line starts without either.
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
#include <vector>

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

// The door with its caller on a socket, raw or speaking telnet; on a pty of
// its own as the sysop's terminal, or headless in a session without one.
Door start_door(const ScratchDirectory& dir, bool with_terminal, bool telnet) {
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
        std::vector<const char*> words = {POLLWICK_BINARY, "--socket",   "5",        "--charset",
                                          "cp437",         "--sessions", "sessions", "door.cfg"};
        if (!telnet) words.insert(words.begin() + 3, "--no-telnet");
        words.push_back(nullptr);
        ::execv(POLLWICK_BINARY, const_cast<char* const*>(words.data()));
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
    bool telnet;
    bool curses_mapped;
    bool telnet_mapped;
};

class SessionLibraries : public testing::TestWithParam<LibraryCase> {};

TEST_P(SessionLibraries, AreMappedOnlyWhenTheSessionNeedsThem) {
    const LibraryCase& c = GetParam();
    ScratchDirectory dir;
    dir.write("door.cfg", testing_support::door_cfg(dir.path()));
    dir.write("DOOR.SYS", testing_support::remote_door_sys("19200"));
    Door door = start_door(dir, c.with_terminal, c.telnet);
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
    EXPECT_EQ(maps.find("libtelnet") != std::string::npos, c.telnet_mapped) << maps;
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, SessionLibraries,
    testing::Values(LibraryCase{"HeadlessOnARawSocket", false, false, false, false},
                    LibraryCase{"SysopTerminalOnARawSocket", true, false, true, false},
                    LibraryCase{"HeadlessSpeakingTelnet", false, true, false, true}),
    testing_support::CaseName());

} // namespace
