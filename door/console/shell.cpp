// Alt+D: the sysop leaves for a shell at the local terminal and comes back
// to the door with both screens as they were.
#include "door/console/shell.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "door/console/repaint.h"
#include "door/orb.h"
#include "door/session/wait.h"
#include "host/console.h"
#include "host/geometry.h"
#include "host/signals.h"
#include "screen/teletype.h"
#include "screen/video.h"

namespace {

door::SavedScreen videobuffer;

// The current directory, put back when this goes out of scope.
class DirectoryKeeper {
  public:
    DirectoryKeeper() {
        std::array<char, PATH_MAX> path{};
        if (::getcwd(path.data(), path.size()) != nullptr) saved_ = path.data();
    }
    // A directory removed meanwhile leaves the door where it is.
    ~DirectoryKeeper() {
        if (saved_.empty()) return;
        [[maybe_unused]] const int result = ::chdir(saved_.c_str());
    }
    DirectoryKeeper(const DirectoryKeeper&) = delete;
    DirectoryKeeper& operator=(const DirectoryKeeper&) = delete;

  private:
    std::string saved_;
};

// While the shell runs, an interrupt typed at the terminal is the shell's
// business; it must not end the door.
class InterruptsIgnored {
    host::ScopedSignalAction interrupt_{SIGINT, SIG_IGN, 0};
    host::ScopedSignalAction quit_{SIGQUIT, SIG_IGN, 0};
};

const char* shell_path() {
    const char* shell = std::getenv("SHELL");
    return shell != nullptr && *shell != '\0' ? shell : "/bin/sh";
}

// The sysop's terminal, or -1 when the console has none.
int sysop_terminal() {
    const int fd = host::console().input_fd();
    return fd >= 0 && ::isatty(fd) ? fd : -1;
}

// In the child: default signal handling, and the sysop's terminal (or
// nothing) as standard input and output. Standard input and output may be
// the caller's line, which must never reach a shell.
[[noreturn]] void exec_shell(const char* path, int terminal) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
        sigaction(signal_number, &default_action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    const int stdio = terminal >= 0 ? terminal : ::open("/dev/null", O_RDWR);
    if (stdio < 0) ::_exit(127);
    for (int fd = 0; fd <= 2; ++fd)
        if (fd != stdio && ::dup2(stdio, fd) < 0) ::_exit(127);
    ::close_range(3, ~0U, 0);

    std::array<char*, 2> arguments{const_cast<char*>(path), nullptr};
    ::execvp(path, arguments.data());
    ::_exit(127);
}

} // namespace

// Whether the shell could be started is not examined: the sysop is back
// in the door either way.
void door::run_sysop_shell() {
    const char* path = shell_path();
    const int terminal = sysop_terminal();
    std::fflush(nullptr);
    InterruptsIgnored interrupts;
    const pid_t child = ::fork();
    if (child == 0) exec_shell(path, terminal);
    if (child < 0) return;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

namespace {

void leave_for_shell() {
    DirectoryKeeper directory;
    UIFill(1, 1, host::screen_rows, host::screen_columns, ' ',
           palette::attribute(palette::light_grey, palette::black));
    UICursorMove(1, 1);
    door::before_wait();
    host::console().suspend();
    host::console().write_text("Type EXIT to return to the door.....\n");
    if (OrbDropToDOS != nullptr)
        OrbDropToDOS();
    else if (!host::console().run_remote_shell())
        door::run_sysop_shell();
    host::console().resume();
}

} // namespace

void DropToDOS() {
    const door::ScreenMark mark = door::mark_screen();
    UISave(1, 1, host::screen_rows, host::screen_columns, videobuffer.data());
    OrbSetColor(palette::yellow, palette::black);
    OrbPrintf("\nYour sysop has dropped to DOS.....\n");
    leave_for_shell();
    UIRestore(1, 1, host::screen_rows, host::screen_columns, videobuffer.data());
    UICursorMove(mark.row, mark.column);
    door::repaint_screen(videobuffer, mark);
}
