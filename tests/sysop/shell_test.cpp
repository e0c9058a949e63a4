// Alt+D: the sysop's shell, and the screens put back afterwards.
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "door/console/shell.h"
#include "door/session/wait.h"
#include "support/scratch.h"
#include "support/screen_text.h"
#include "sysop_fixture.h"

namespace sysop_test {
namespace {

std::string current_directory() {
    std::array<char, 4096> path{};
    return ::getcwd(path.data(), path.size()) ? path.data() : "";
}

// The shell that the tests give the sysop: it notes what it was given in
// "ran", leaves the directory and interrupts its parent, the door.
// The signal state is read first, with the shell's own read: the shell
// blocks signals around each command it starts, so a command reading it
// later could see that.
constexpr const char* noting_shell = R"sh(#!/bin/sh
signals=
while IFS= read -r entry; do
  case $entry in Sig[IB][gl][nk]:*) signals="$signals$entry
";; esac
done < /proc/$$/status
f0=$(readlink /proc/$$/fd/0)
f1=$(readlink /proc/$$/fd/1)
f2=$(readlink /proc/$$/fd/2)
extra=$(readlink /proc/$$/fd/$EXTRA_FD)
{
echo "args=$#"
echo "cwd=$(pwd)"
echo "stdio=$f0 $f1 $f2"
echo "extra=$extra"
printf '%s' "$signals"
} > ran
cd /
kill -INT $PPID
kill -QUIT $PPID
)sh";

class ShellTest : public SysopSession {
  protected:
    void SetUp() override {
        SysopSession::SetUp();
        if (const char* shell = std::getenv("SHELL")) saved_shell = shell;
        ASSERT_FALSE(directory.empty());
        in_scratch.emplace(directory);
        scratch.write("shell.sh", noting_shell);
        ::chmod((directory + "/shell.sh").c_str(), 0755);
        line = &call_in();
        OrbSetColor(11, 1);
        draw_door_screen();
        line->sent.clear();
        current = this;
    }

    void TearDown() override {
        current = nullptr;
        OrbDropToDOS = nullptr;
        if (saved_shell)
            ::setenv("SHELL", saved_shell->c_str(), 1);
        else
            ::unsetenv("SHELL");
        in_scratch.reset();
        SysopSession::TearDown();
    }

    void set_shell(const char* shell) {
        if (shell)
            ::setenv("SHELL", shell, 1);
        else
            ::unsetenv("SHELL");
    }
    std::string script() const { return directory + "/shell.sh"; }
    std::string noted() const { return scratch.read("ran"); }

    // Alt+D inside the application's wait, which then goes on to the next key.
    void drop_to_dos() {
        key(AltD);
        key('q');
        EXPECT_EQ(OrbGetch(), 'q');
    }

    // What the hook finds while the sysop is away.
    static void hook() {
        current->sysop.events.push_back("hook");
        current->sent_before_hook = current->line->sent;
        current->screen_while_away = testing_support::screen_text();
        current->cursor_while_away = {UICursorRow(), UICursorColumn()};
        [[maybe_unused]] int moved = ::chdir("/");
    }

    static std::string message() {
        return yellow + std::string("\n\rYour sysop has dropped to DOS.....\n\r");
    }
    static std::string repaint() {
        return cleared + yellow + door_screen_repaint() + "\x1B[0;1;36;44m" + " \b" + at(3, 5);
    }

    static inline ShellTest* current = nullptr;
    door_test::FakeLine* line = nullptr;
    testing_support::ScratchDirectory scratch;
    const std::string directory = scratch.path();
    std::optional<testing_support::WorkingDirectory> in_scratch;
    std::optional<std::string> saved_shell;
    std::string sent_before_hook, screen_while_away;
    std::pair<int, int> cursor_while_away;
};

const std::vector<std::string> handed_over = {
    "suspend", "text:Type EXIT to return to the door.....\n", "resume"};

struct ShellCase {
    const char* name;
    bool hook;
    enum { script, true_program, missing, unset, empty } shell;
};
void PrintTo(const ShellCase& c, std::ostream* os) {
    *os << c.name;
}

class DropToDosTest : public ShellTest, public ::testing::WithParamInterface<ShellCase> {};

TEST_P(DropToDosTest, CallerIsToldAndBothScreensComeBack) {
    const ShellCase& c = GetParam();
    switch (c.shell) {
    case ShellCase::script:
        set_shell(script().c_str());
        break;
    case ShellCase::true_program:
        set_shell("/bin/true");
        break;
    case ShellCase::missing:
        set_shell((directory + "/no-such-shell").c_str());
        break;
    case ShellCase::unset:
        set_shell(nullptr);
        break;
    case ShellCase::empty:
        set_shell("");
        break;
    }
    if (c.hook) OrbDropToDOS = hook;

    drop_to_dos();

    EXPECT_EQ(line->sent, message() + repaint());
    std::vector<std::string> events = handed_over;
    if (c.hook) events.insert(events.begin() + 2, "hook");
    EXPECT_EQ(sysop.events, events);
    expect_door_screen_back();
    EXPECT_EQ(UIFore, 11);
    EXPECT_EQ(UIBack, 1);
    EXPECT_EQ(current_directory(), directory);
    const bool shell_ran = !c.hook && c.shell == ShellCase::script;
    EXPECT_EQ(::access((directory + "/ran").c_str(), F_OK) == 0, shell_ran);
}

INSTANTIATE_TEST_SUITE_P(
    Shells, DropToDosTest,
    ::testing::Values(ShellCase{"HookRunsInsteadOfShell", true, ShellCase::script},
                      ShellCase{"ShellThatLeavesTheDirectory", false, ShellCase::script},
                      ShellCase{"ShellThatExitsAtOnce", false, ShellCase::true_program},
                      ShellCase{"ShellThatCannotStart", false, ShellCase::missing},
                      ShellCase{"NoShellSet", false, ShellCase::unset},
                      ShellCase{"EmptyShellSet", false, ShellCase::empty}),
    door_test::CaseName());

TEST_F(ShellTest, HookFindsMessageSentAndLocalScreenCleared) {
    OrbDropToDOS = hook;
    drop_to_dos();
    EXPECT_EQ(sent_before_hook, message());
    EXPECT_EQ(screen_while_away, std::string(24, '\n')); // 25 blank rows
    EXPECT_EQ(cursor_while_away, std::make_pair(1, 1));
}

TEST_F(ShellTest, PlainCallerGetsTextOnlyAndCursorAfterIt) {
    OrbAnsiColor = 0;
    OrbDropToDOS = hook;
    drop_to_dos();
    EXPECT_EQ(line->sent, "\n\rYour sysop has dropped to DOS.....\n\r\f\r" + std::string("Hello") +
                              std::string(75 + 21 * 80 + 78, ' ') + " \b");
    EXPECT_EQ(UICursorRow(), 23);
    EXPECT_EQ(UICursorColumn(), 79);
}

// The ignored-signal mask the shell reported, without signals 32 and 33:
// the C library keeps those for itself, so no program can reset them and
// whatever started the tests may have left them ignored.
std::uint64_t ignored_signals(const std::string& report) {
    const std::string key = "SigIgn:\t";
    const std::size_t at = report.find(key);
    if (at == std::string::npos) return ~std::uint64_t{0};
    const std::uint64_t mask = std::stoull(report.substr(at + key.size(), 16), nullptr, 16);
    return mask & ~(std::uint64_t{3} << 31);
}

// The shell gets no arguments, default signal handling, none of the door's
// other descriptors, and the sysop's terminal or else nothing as standard
// input and output: they may be the caller's line.
TEST_F(ShellTest, ShellStartsCleanOnTheSysopsTerminal) {
    door::install_signal_handlers(); // ignores SIGPIPE
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    int extra[2];
    ASSERT_EQ(::pipe(extra), 0);
    // Far above the descriptors the script's shell opens for itself.
    const int kept = ::dup2(extra[0], 60);
    ASSERT_EQ(kept, 60);
    ::setenv("EXTRA_FD", std::to_string(kept).c_str(), 1);
    set_shell(script().c_str());

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    const int slave = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);

    for (const bool with_terminal : {false, true}) {
        SCOPED_TRACE(with_terminal ? "sysop's terminal" : "no terminal");
        sysop.terminal_fd = with_terminal ? slave : -1;
        const std::string stdio = with_terminal ? terminal : "/dev/null";
        DropToDOS();
        const std::string ran = noted();
        EXPECT_NE(ran.find("args=0\n"), std::string::npos) << ran;
        EXPECT_NE(ran.find("cwd=" + directory + "\n"), std::string::npos) << ran;
        EXPECT_NE(ran.find("stdio=" + stdio + " " + stdio + " " + stdio + "\n"), std::string::npos)
            << ran;
        EXPECT_NE(ran.find("extra=\n"), std::string::npos) << ran;
        EXPECT_NE(ran.find("SigBlk:\t0000000000000000\n"), std::string::npos) << ran;
        EXPECT_EQ(ignored_signals(ran), 0u) << ran;
    }
    // Still here after the shell's interrupts, and interrupts work again.
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_NE(now.sa_handler, SIG_IGN);

    ::close(slave);
    ::close(master);
    ::close(kept);
    ::close(extra[0]);
    ::close(extra[1]);
    ::unsetenv("EXTRA_FD");
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

} // namespace
} // namespace sysop_test
