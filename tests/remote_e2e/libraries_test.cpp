// The door maps ncursesw only when it has a terminal to paint, and
// libtelnet only when its caller speaks telnet: a headless session on a raw
// socket, standard I/O or a serial line starts without either.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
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
    int output = -1;   // a headless door's standard output, or -1
};

struct Start {
    bool with_terminal = false;
    bool telnet = false;
    std::string hidden; // a library file the door does not find, or empty
};

// Exit status of a door that was not let hide a library here.
constexpr int cannot_hide = 77;

// In a mount namespace of the process's own, path is /dev/null: the door
// started from it cannot load the library. Mounts stay private to it, so
// nothing outside changes; false where the system allows no such thing.
bool hide_in_own_namespace(const std::string& path) {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("/dev/null", path.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// The door with its caller on a socket, raw or speaking telnet; on a pty of
// its own as the sysop's terminal, or headless in a session without one,
// its standard output then on a pipe.
Door start_door(const ScratchDirectory& dir, const Start& how) {
    std::array<int, 2> pair{}, output{};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair.data()) != 0 ||
        ::pipe2(output.data(), O_CLOEXEC) != 0)
        return {};
    Door door;
    door.caller = pair[1];
    auto exec_door = [&] {
        if (!how.hidden.empty() && !hide_in_own_namespace(how.hidden)) ::_exit(cannot_hide);
        ::dup2(pair[0], 5);
        const int null_fd = ::open("/dev/null", O_RDWR);
        ::dup2(null_fd, STDERR_FILENO);
        if (!how.with_terminal) {
            ::dup2(null_fd, STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
        }
        if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
        ::setenv("TERM", "xterm-256color", 1);
        std::vector<const char*> words = {POLLWICK_BINARY, "--socket",   "5",        "--charset",
                                          "cp437",         "--sessions", "sessions", "door.cfg"};
        if (!how.telnet) words.insert(words.begin() + 3, "--no-telnet");
        words.push_back(nullptr);
        ::execv(POLLWICK_BINARY, const_cast<char* const*>(words.data()));
        ::_exit(127);
    };
    if (how.with_terminal) {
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
    ::close(output[1]);
    if (how.with_terminal)
        ::close(output[0]);
    else
        door.output = output[0];
    return door;
}

// The door's wait status: its exit, or the kill that stops it now.
int stop_door(Door& door) {
    int status = 0;
    if (door.pid > 0) {
        ::kill(door.pid, SIGKILL);
        ::waitpid(door.pid, &status, 0);
    }
    for (int fd : {door.caller, door.terminal, door.output})
        if (fd >= 0) ::close(fd);
    return status;
}

// Reads the caller's socket until the menu's prompt, and the sysop's
// terminal meanwhile so that painting it never blocks the door.
bool menu_reached(const Door& door, std::string& on_terminal) {
    const auto give_up = SteadyClock::now() + std::chrono::seconds(10);
    std::string got;
    std::array<char, 4096> buffer{};
    while (got.find(prompt) == std::string::npos) {
        if (SteadyClock::now() > give_up) return false;
        std::array<pollfd, 2> fds{{{door.caller, POLLIN, 0}, {door.terminal, POLLIN, 0}}};
        if (::poll(fds.data(), door.terminal >= 0 ? 2 : 1, 100) <= 0) continue;
        if (fds[1].revents & POLLIN) {
            const ssize_t n = ::read(door.terminal, buffer.data(), buffer.size());
            if (n > 0) on_terminal.append(buffer.data(), static_cast<std::size_t>(n));
        }
        if (!(fds[0].revents & POLLIN)) continue;
        const ssize_t n = ::read(door.caller, buffer.data(), buffer.size());
        if (n <= 0) return false;
        got.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return true;
}

// Everything until the end of file (at_end), or what came within a
// generous wait.
std::string read_all(int fd, bool& at_end) {
    at_end = false;
    const auto give_up = SteadyClock::now() + std::chrono::seconds(10);
    std::string text;
    std::array<char, 4096> buffer{};
    while (SteadyClock::now() < give_up) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 100) <= 0) continue;
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) {
            at_end = true;
            break;
        }
        text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return text;
}

// The file a library's soname leads to here, as the door would load it.
std::string library_file(const char* soname) {
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) handle = ::dlopen(soname, RTLD_NOW);
    link_map* map = nullptr;
    if (handle == nullptr || ::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
        return {};
    std::error_code ignored;
    return std::filesystem::canonical(map->l_name, ignored).string();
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
    Door door = start_door(dir, {c.with_terminal, c.telnet, {}});
    ASSERT_GT(door.pid, 0);
    std::string on_terminal;
    const bool reached = menu_reached(door, on_terminal);
    const std::string maps = mapped_files(door.pid);
    stop_door(door);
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

namespace {

class WithoutALibrary : public testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "hiding a library file needs root";
        dir_.write("door.cfg", testing_support::door_cfg(dir_.path()));
        dir_.write("DOOR.SYS", testing_support::remote_door_sys("19200"));
    }
    ScratchDirectory dir_;
};

// Its negotiations would otherwise reach the door as keys.
TEST_F(WithoutALibrary, ATelnetCallerIsRefusedAndTheRefusalSaysWhy) {
    const std::string library = library_file("libtelnet.so.2");
    ASSERT_FALSE(library.empty());
    Door door = start_door(dir_, {false, true, library});
    ASSERT_GT(door.pid, 0);
    bool ended = false;
    const std::string said = read_all(door.output, ended);
    int status = 0;
    if (ended) ended = ::waitpid(door.pid, &status, 0) == door.pid; // its output ends as it exits
    if (ended) door.pid = -1;
    stop_door(door);
    ASSERT_TRUE(ended) << "the door still runs: " << said;
    if (WIFEXITED(status) && WEXITSTATUS(status) == cannot_hide)
        GTEST_SKIP() << "no mount namespace of its own here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(said.find("ERROR: A telnet caller needs libtelnet: "), std::string::npos) << said;
    EXPECT_NE(said.find("libtelnet.so.2"), std::string::npos) << said;
}

TEST_F(WithoutALibrary, TheSysopIsToldOfTheMissingScreenAndTheCallerServed) {
    const std::string library = library_file("libncursesw.so.6");
    ASSERT_FALSE(library.empty());
    Door door = start_door(dir_, {true, false, library});
    ASSERT_GT(door.pid, 0);
    std::string on_terminal;
    const bool reached = menu_reached(door, on_terminal);
    const int status = stop_door(door);
    if (WIFEXITED(status) && WEXITSTATUS(status) == cannot_hide)
        GTEST_SKIP() << "no mount namespace of its own here";
    EXPECT_TRUE(reached);
    EXPECT_NE(on_terminal.find("Pollwick runs without the sysop's screen: "), std::string::npos)
        << on_terminal;
}

} // namespace
