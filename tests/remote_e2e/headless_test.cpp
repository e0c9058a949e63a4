// A BBS that hands the door a pseudo-terminal of its own: the caller's line
// is also the controlling terminal, so the door must run headless and the
// caller must see nothing but the door's own bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "door/orb.h"
#include "support/drop_file.h"
#include "support/scratch.h"

namespace {

using testing_support::ScratchDirectory;
using SteadyClock = std::chrono::steady_clock;

const std::string prompt = "Your Choice (V C R L D N A Q): ";
// What a caller whose terminal does not answer the probe is sent first.
const std::string silent_probe = "\x1B[6n\x1B"
                                 "7\xC2\xA0\x1B[6n\x1B"
                                 "8\x1B[K";

// The door on the slave of a new pty, in a session of its own that has the
// slave as its controlling terminal; its standard error goes nowhere.
pid_t start_door(const ScratchDirectory& dir, int& master) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        int null_fd = ::open("/dev/null", O_WRONLY);
        ::dup2(null_fd, STDERR_FILENO);
        if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
        ::setenv("TERM", "xterm-256color", 1);
        ::execl(POLLWICK_BINARY, POLLWICK_BINARY, "door.cfg", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// Reads the pty until text has arrived, or the generous deadline passes.
bool read_until(int master, std::string& got, const std::string& text) {
    const auto give_up = SteadyClock::now() + std::chrono::seconds(10);
    std::array<char, 4096> buffer{};
    while (got.find(text) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(give_up - SteadyClock::now());
        pollfd readable{master, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            return false;
        ssize_t n = ::read(master, buffer.data(), buffer.size());
        if (n <= 0) return false;
        got.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return true;
}

TEST(HeadlessDoor, TheCallersOwnTerminalGetsOnlyTheDoorsBytes) {
    ScratchDirectory dir;
    dir.write("door.cfg", testing_support::door_cfg(dir.path()));
    dir.write("DOOR.SYS", testing_support::remote_door_sys("19200"));
    int master = -1;
    const pid_t pid = start_door(dir, master);
    ASSERT_GT(pid, 0);

    std::string got;
    ASSERT_TRUE(read_until(master, got, prompt)) << got;
    std::array<char, 16> magenta{}, blue{};
    ibmtoansi(13, magenta.data());
    ibmtoansi(9, blue.data());
    const std::string menu_start = silent_probe + "\x1B[0;37;40m\x1B[2J\x1B[H" + magenta.data();
    EXPECT_EQ(got.substr(0, menu_start.size()), menu_start)
        << "no terminal set-up of a sysop's screen before the menu";
    EXPECT_EQ(got.find("\x1B[?1049h"), std::string::npos) << "no alternate screen";
    EXPECT_NE(got.find("\n\r\t\t\t(Q)uit\n\r\n\r" + std::string(blue.data()) + prompt),
              std::string::npos);

    ASSERT_EQ(::write(master, "q", 1), 1);
    int status = 0;
    ASSERT_TRUE(read_until(master, got, "is a free voting booth door.")) << got;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(master);
}

} // namespace
