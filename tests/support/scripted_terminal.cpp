/*
 * Runs a program on a pseudo-terminal and feeds what it writes there to a libvterm emulator, so
 * tests can wait for text and inspect cells. A second channel can stand in for the program's
 * standard input and output, as a remote caller would. Everything happens on the test's own
 * thread: bytes move only while a wait, a send or a read is being made, and those calls share the
 * queues and buffers in State. start() must succeed before a wait can, and works once per object.
 */
#include "support/scripted_terminal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include "host/fd.h"

extern char** environ;

namespace testing_support {
namespace {

using SteadyClock = std::chrono::steady_clock;

using host::Fd;

// Every descriptor of ours lands above 0-2, so moving the child's ends onto
// its standard descriptors can never overwrite another one of them.
Fd above_stdio(int fd) {
    // A failed descriptor passes through unchanged, so the caller sees it as an empty Fd. For 0 to
    // 2, the copy gets the lowest free number from 3 up and the original is closed.
    if (fd < 0 || fd > 2) return Fd(fd);
    Fd moved(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    ::close(fd);
    return moved;
}

// The non-blocking flag belongs to the open file, not the descriptor, so every duplicate shares
// it. Close-on-exec has to be set on each descriptor separately.
void set_flags(int fd, bool nonblocking) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (nonblocking) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Encodes one code point in one to four bytes, with six bits in each byte after the first. U+2588
// becomes E2 96 88.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

// Bytes as a C string literal would show them, for failure messages.
std::string printable(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) {
        auto byte = static_cast<unsigned char>(ch);
        if (byte == '\n')
            out += "\\n";
        else if (byte == '\r')
            out += "\\r";
        else if (byte == 0x1B)
            out += "\\e";
        else if (byte == '\\')
            out += "\\\\";
        else if (byte >= 0x20 && byte < 0x7F)
            out.push_back(ch);
        else {
            std::array<char, 8> hex{};
            std::snprintf(hex.data(), hex.size(), "\\x%02X", byte);
            out += hex.data();
        }
    }
    return out;
}

// Text shorter than count is returned whole, because the start position is clamped to 0.
std::string tail(std::string_view bytes, std::size_t count) {
    return std::string(bytes.substr(bytes.size() - std::min(bytes.size(), count)));
}

std::string describe(const ExitStatus& status) {
    switch (status.kind) {
    case ExitStatus::Kind::running:
        return "still running";
    case ExitStatus::Kind::exited:
        return "exited with code " + std::to_string(status.value);
    case ExitStatus::Kind::signalled:
        return "killed by signal " + std::to_string(status.value) + " (" + strsignal(status.value) +
               ")";
    }
    return "?";
}

// The waits here never ask for stopped children, so a status that is not a signal death is an
// exit.
ExitStatus decode(int wait_status) {
    if (WIFSIGNALED(wait_status)) return ExitStatus::killed_by(WTERMSIG(wait_status));
    return ExitStatus::exited_with(WEXITSTATUS(wait_status));
}

// Rounds up, so that 0.4 ms left becomes 1 and poll does not spin on a zero timeout. A time
// already past gives 0, and the cap of 60 seconds is harmless because the callers loop until their
// own deadline.
int milliseconds_until(SteadyClock::time_point until) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - SteadyClock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
}

// ---- Starting the child ---------------------------------------------------

bool environment_name_is(std::string_view entry, std::string_view name) {
    // The equals sign must follow the name directly, so TERMINFO=x is not taken for TERM. The size
    // test keeps the index inside the entry.
    return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

// Builds the child's environment from three sources: fixed defaults, the test's own entries, which
// win over those, and the inherited rest. Inherited entries with a chosen name are dropped, so no
// chosen name appears twice with different values.
std::vector<std::string> child_environment(const TerminalOptions& options) {
    std::vector<std::pair<std::string, std::string>> chosen = {
        {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    for (const auto& extra : options.environment) {
        auto same = [&](const auto& entry) { return entry.first == extra.first; };
        if (auto it = std::find_if(chosen.begin(), chosen.end(), same); it != chosen.end())
            it->second = extra.second;
        else
            chosen.push_back(extra);
    }
    // LINES and COLUMNS would override the pty's size in curses programs.
    auto replaced = [&](std::string_view entry) {
        if (environment_name_is(entry, "LINES") || environment_name_is(entry, "COLUMNS"))
            return true;
        return std::any_of(chosen.begin(), chosen.end(), [&](const auto& pair) {
            return environment_name_is(entry, pair.first);
        });
    };
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!replaced(*entry)) result.emplace_back(*entry);
    for (const auto& [name, value] : chosen) result.push_back(name + "=" + value);
    return result;
}

// execve does not search PATH, so the search is done here, before the fork, with the PATH the
// child will have. A name with a slash is returned unchecked; if it is missing, the execve stage
// reports it. An empty result means not found.
std::string find_program(const std::string& name, const std::vector<std::string>& environment) {
    if (name.find('/') != std::string::npos) return name;
    std::string path = "/usr/local/bin:/usr/bin:/bin";
    // Five is the length of "PATH=".
    for (const auto& entry : environment)
        if (environment_name_is(entry, "PATH")) path = entry.substr(5);
    std::size_t begin = 0;
    while (begin <= path.size()) {
        // Without another colon the end is clamped to the path's size, and begin then moves past
        // it and stops the loop. An empty element, as after the colon in "/bin:", means the
        // current directory.
        std::size_t end = std::min(path.find(':', begin), path.size());
        std::string candidate = path.substr(begin, end - begin);
        candidate = (candidate.empty() ? "." : candidate) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        begin = end + 1;
    }
    return {};
}

// The pointers refer to the strings' own buffers, so the vector must outlive them and stay
// unchanged until the exec.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// What the child needs, prepared before fork: afterwards it may only make
// async-signal-safe calls.
struct Launch {
    // Apart from the program name, everything here is borrowed from locals and arguments of
    // start(), which remain valid in the child because fork copies the memory.
    std::string program;
    std::vector<char*> argv;
    std::vector<char*> envp;
    const char* directory = nullptr;
    int tty = -1;
    int input = -1;
    int output = -1;
    int report = -1; // close-on-exec: end of file tells the parent exec worked
};

// Sent through the report pipe as raw bytes. Both ends are the same program, so the layout agrees.
struct LaunchFailure {
    int stage = 0;
    int error = 0;
};
// Indexed by LaunchFailure::stage, so the order must match the numbers passed to fail_in_child.
constexpr std::array<const char*, 4> launch_stages = {"setsid", "TIOCSCTTY", "chdir", "execve"};

// errno is copied before the write can change it. The record is small enough for a pipe to take in
// one piece, so the parent gets all of it or nothing.
[[noreturn]] void fail_in_child(int report, int stage) {
    LaunchFailure failure{stage, errno};
    [[maybe_unused]] auto written = ::write(report, &failure, sizeof failure);
    ::_exit(127);
}

[[noreturn]] void run_child(const Launch& launch) {
    // Blocked and ignored signals both survive an exec. Since start() ignores SIGPIPE in the
    // parent, the program would otherwise inherit that.
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_UNBLOCK, &all, nullptr);
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    // Only a session leader without a controlling terminal can take one, so setsid has to come
    // before TIOCSCTTY.
    if (::setsid() < 0) fail_in_child(launch.report, 0);
    if (::ioctl(launch.tty, TIOCSCTTY, 0) < 0) fail_in_child(launch.report, 1);
    ::dup2(launch.input, 0);
    ::dup2(launch.output, 1);
    ::dup2(launch.tty, 2);
    if (launch.directory != nullptr && ::chdir(launch.directory) < 0)
        fail_in_child(launch.report, 2);
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(launch.program.c_str(), launch.argv.data(), launch.envp.data());
    // Reached only when execve has failed. close_range marks descriptors for closing on exec
    // instead of closing them at once, so the report pipe still works here.
    fail_in_child(launch.report, 3);
}

// ---- The emulator ---------------------------------------------------------

struct VTermFree {
    void operator()(VTerm* vt) const { vterm_free(vt); }
};

// The default flag is tested first, because a default colour also carries an ordinary colour value
// that would otherwise be returned.
int colour_number(const VTermColor& colour, bool is_default) {
    if (is_default) return default_colour;
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
    return direct_colour;
}

// libvterm stores this value in the cell to the right of a double-width character.
constexpr bool is_wide_continuation(const VTermScreenCell& cell) {
    return cell.chars[0] == static_cast<std::uint32_t>(-1);
}

// An empty cell or the right half of a wide character keeps the default character and text of
// TerminalCell, but still gets its own colours and attributes. With combining marks, character
// holds only the base and text holds the whole sequence.
TerminalCell to_terminal_cell(const VTermScreenCell& raw) {
    TerminalCell cell;
    if (raw.chars[0] != 0 && !is_wide_continuation(raw)) {
        cell.character = raw.chars[0];
        cell.text.clear();
        // The list has no terminating zero when all places are used, hence the limit as well.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i)
            cell.text += utf8(raw.chars[i]);
    }
    cell.foreground = colour_number(raw.fg, VTERM_COLOR_IS_DEFAULT_FG(&raw.fg));
    cell.background = colour_number(raw.bg, VTERM_COLOR_IS_DEFAULT_BG(&raw.bg));
    cell.bold = raw.attrs.bold != 0;
    cell.blink = raw.attrs.blink != 0;
    cell.reverse = raw.attrs.reverse != 0;
    return cell;
}

// Indexed by the numeric value of Key, so the order must follow that enumeration.
constexpr std::array<VTermKey, 14> named_keys = {
    VTERM_KEY_ENTER, VTERM_KEY_ESCAPE, VTERM_KEY_TAB,    VTERM_KEY_BACKSPACE, VTERM_KEY_UP,
    VTERM_KEY_DOWN,  VTERM_KEY_LEFT,   VTERM_KEY_RIGHT,  VTERM_KEY_HOME,      VTERM_KEY_END,
    VTERM_KEY_INS,   VTERM_KEY_DEL,    VTERM_KEY_PAGEUP, VTERM_KEY_PAGEDOWN};

// Catches a key added before f1 without an entry in the table. It checks the count, not the order.
static_assert(static_cast<std::size_t>(Key::f1) == named_keys.size());

VTermKey vterm_key(Key key) {
    auto index = static_cast<std::size_t>(key);
    if (index < named_keys.size()) return named_keys[index];
    // Key::f1 has index 14, and 14 - 14 + 1 gives function key 1.
    auto function = static_cast<int>(index - named_keys.size()) + 1;
    return static_cast<VTermKey>(VTERM_KEY_FUNCTION(function));
}

} // namespace

void PrintTo(const ExitStatus& status, std::ostream* out) {
    *out << describe(status);
}

void PrintTo(const CellPosition& position, std::ostream* out) {
    *out << "row " << position.row << ", column " << position.column;
}

// ---- State ----------------------------------------------------------------

struct ScriptedTerminal::State {
    // libvterm keeps the pointers to this object and its callbacks, so a State must not move.
    // ScriptedTerminal holds it by unique_ptr for that reason. The size is provisional until
    // start() sets the requested one.
    State() : vt(vterm_new(25, 80)) {
        vterm_set_utf8(vt.get(), 1);
        vterm_output_set_callback(vt.get(), &State::on_reply, this);
        screen = vterm_obtain_screen(vt.get());
        // Without this, libvterm would not give full-screen programs a separate alternate screen.
        vterm_screen_enable_altscreen(screen, 1);
        callbacks.settermprop = &State::on_property;
        vterm_screen_set_callbacks(screen, &callbacks, this);
        vterm_screen_reset(screen, 1);
    }

    // Keys and the emulator's answers to queries go out in one queue.
    static void on_reply(const char* bytes, std::size_t length, void* user) {
        static_cast<State*>(user)->to_terminal.append(bytes, length);
    }
    static int on_property(VTermProp property, VTermValue* value, void* user) {
        if (property == VTERM_PROP_CURSORVISIBLE)
            static_cast<State*>(user)->cursor_visible = value->boolean != 0;
        return 1;
    }

    // The pid stays set after the program has ended, so started() remains true and a second
    // start() is refused.
    bool started() const { return pid > 0; }
    bool running() const { return started() && !exit_status; }
    void reap(int options);
    void kill_running();
    void read_terminal();
    void read_caller();
    void write_pending(const Fd& fd, std::string& pending);
    void pump(SteadyClock::time_point until);
    void drain();
    testing::AssertionResult serve_until(Deadline deadline, const std::string& waiting_for,
                                         const std::function<bool()>& done,
                                         const std::function<std::string()>& context);

    std::unique_ptr<VTerm, VTermFree> vt;
    // Belongs to vt and is released with it.
    VTermScreen* screen = nullptr;
    VTermScreenCallbacks callbacks{};
    bool cursor_visible = true;
    int rows = 25;
    int columns = 80;

    pid_t pid = -1;
    Fd pidfd;
    std::optional<ExitStatus> exit_status;

    Fd master;
    Fd slave; // held so the pty keeps its mode and never hangs up under us
    std::string output;
    // Bytes waiting to be written to the program's terminal.
    std::string to_terminal;

    bool has_caller = false;
    Fd caller_in;  // the program's standard output, read here
    Fd caller_out; // the program's standard input, written here
    std::string caller_received;
    // How much of caller_received has been handed out by read_caller(). Waiting for text looks
    // only past this point and does not move it.
    std::size_t caller_taken = 0;
    std::string to_caller;
    Fd caller_slave; // a pty caller's line, held like the sysop's
};

// With WNOHANG a program that is still running leaves everything as it was. Once the status is
// collected, the pid may be reused by the system, and the stored status keeps kill_running() from
// signalling it.
void ScriptedTerminal::State::reap(int options) {
    int status = 0;
    pid_t done;
    do done = ::waitpid(pid, &status, options);
    while (done < 0 && errno == EINTR);
    if (done != pid) return;
    exit_status = decode(status);
    pidfd.reset();
}

void ScriptedTerminal::State::kill_running() {
    if (!running()) return;
    ::kill(-pid, SIGKILL); // the whole session's process group, shells' children too
    ::kill(pid, SIGKILL);  // in case it has not reached setsid yet
    // SIGKILL cannot be caught, so this blocking wait ends, and no zombie is left behind.
    reap(0);
}

// Reads until the non-blocking master has nothing more. The bytes go both to the raw log and to
// the emulator, and the emulator may queue answers in to_terminal while it processes them.
void ScriptedTerminal::State::read_terminal() {
    std::array<char, 4096> buffer{};
    for (;;) {
        ssize_t n = ::read(master.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        output.append(buffer.data(), static_cast<std::size_t>(n));
        vterm_input_write(vt.get(), buffer.data(), static_cast<std::size_t>(n));
    }
}

void ScriptedTerminal::State::read_caller() {
    std::array<char, 4096> buffer{};
    while (caller_in) {
        ssize_t n = ::read(caller_in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        // Nothing to read for now; the channel stays open for the next round.
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) {
            caller_in.reset(); // end of file or a broken channel: nothing more will come
            return;
        }
        caller_received.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

// Writes as much as the channel takes. The rest stays queued in order, and pump() asks for POLLOUT
// to continue. With an empty Fd the queue is kept untouched.
void ScriptedTerminal::State::write_pending(const Fd& fd, std::string& pending) {
    while (fd && !pending.empty()) {
        ssize_t n = ::write(fd.get(), pending.data(), pending.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n < 0) {
            pending.clear(); // the reader is gone; the bytes cannot be delivered
            return;
        }
        pending.erase(0, static_cast<std::size_t>(n));
    }
}

// Everything that is ready now, without waiting.
void ScriptedTerminal::State::drain() {
    // Reading comes before writing, so the emulator's answers to queries just read go out in the
    // same round.
    read_terminal();
    read_caller();
    write_pending(master, to_terminal);
    write_pending(caller_out, to_caller);
}

// Waits until something happens on a channel or the time is up, then serves it.
void ScriptedTerminal::State::pump(SteadyClock::time_point until) {
    std::array<pollfd, 4> fds{};
    std::size_t count = 0;
    auto watch = [&](const Fd& fd, short events) {
        // A slot of fds.size() means not watched. It can never be below count, so the test on
        // exit_slot further down fails for it.
        if (!fd || events == 0) return fds.size();
        fds[count] = pollfd{fd.get(), events, 0};
        return count++;
    };
    // POLLOUT is requested only while bytes are queued. A writable channel is ready nearly all the
    // time, and poll would otherwise return at once in every round.
    watch(master, static_cast<short>(POLLIN | (to_terminal.empty() ? 0 : POLLOUT)));
    watch(caller_in, POLLIN);
    watch(caller_out, static_cast<short>(to_caller.empty() ? 0 : POLLOUT));
    std::size_t exit_slot = watch(pidfd, POLLIN);
    // A timeout and an interrupted poll both just return; the callers check the time and their
    // condition again.
    if (::poll(fds.data(), count, milliseconds_until(until)) <= 0) return;
    // The exit is recorded before the drain, so when a caller sees exit_status, the program's last
    // output has been taken in as well.
    if (exit_slot < count && fds[exit_slot].revents != 0) reap(WNOHANG);
    // After the exit every byte the program wrote is already readable.
    drain();
}

// ---- ScriptedTerminal -----------------------------------------------------

ScriptedTerminal::ScriptedTerminal() : state_(std::make_unique<State>()) {}

// Ends a program the test left running, so it cannot outlive the object.
ScriptedTerminal::~ScriptedTerminal() {
    state_->kill_running();
}

int ScriptedTerminal::pid() const {
    return state_->pid;
}

// Prepares all memory and descriptors, forks, and waits until the exec has either worked or
// failed. A failure names the stage and the system's error. Success means the new program is
// loaded, not that it has drawn anything yet.
testing::AssertionResult ScriptedTerminal::start(const std::vector<std::string>& argv,
                                                 const TerminalOptions& options) {
    State& s = *state_;
    if (s.started()) return testing::AssertionFailure() << "a program was already started";
    if (argv.empty()) return testing::AssertionFailure() << "no program given";
    if (options.rows < 1 || options.columns < 1)
        return testing::AssertionFailure() << "bad terminal size";

    std::vector<std::string> environment = child_environment(options);
    // Copied because execve takes pointers to modifiable characters and argv is const.
    std::vector<std::string> arguments = argv;
    Launch launch;
    launch.program = find_program(argv[0], environment);
    if (launch.program.empty())
        return testing::AssertionFailure() << "cannot start " << argv[0] << ": not found";
    launch.argv = c_strings(arguments);
    launch.envp = c_strings(environment);
    if (!options.directory.empty()) launch.directory = options.directory.c_str();

    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    int master_fd = -1, slave_fd = -1;
    // The size is given at creation, so the program finds the right one from its first query.
    if (::openpty(&master_fd, &slave_fd, nullptr, nullptr, &size) < 0)
        return testing::AssertionFailure() << "openpty: " << std::strerror(errno);
    s.master = above_stdio(master_fd);
    s.slave = above_stdio(slave_fd);
    // Only the test's side is non-blocking. The program shares the slave's open file and would be
    // surprised by EAGAIN on its standard descriptors.
    set_flags(s.master.get(), true);
    set_flags(s.slave.get(), false);
    // Without a caller channel, all three standard descriptors are the terminal.
    launch.tty = launch.input = launch.output = s.slave.get();

    Fd child_in, child_out;
    if (options.caller == CallerChannel::socket_pair) {
        std::array<int, 2> pair{};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair.data()) < 0)
            return testing::AssertionFailure() << "socketpair: " << std::strerror(errno);
        s.caller_in = above_stdio(pair[0]);
        // One socket serves both directions. The duplicate gives each direction its own Fd, and
        // the non-blocking flag set on caller_in covers it too.
        s.caller_out = Fd(::fcntl(s.caller_in.get(), F_DUPFD_CLOEXEC, 3));
        child_in = above_stdio(pair[1]);
        set_flags(s.caller_in.get(), true);
        launch.input = launch.output = child_in.get();
        s.has_caller = true;
    } else if (options.caller == CallerChannel::pipe_pair) {
        std::array<int, 2> to_child{}, from_child{};
        if (::pipe2(to_child.data(), O_CLOEXEC) < 0)
            return testing::AssertionFailure() << "pipe: " << std::strerror(errno);
        child_in = above_stdio(to_child[0]);
        s.caller_out = above_stdio(to_child[1]);
        if (::pipe2(from_child.data(), O_CLOEXEC) < 0)
            return testing::AssertionFailure() << "pipe: " << std::strerror(errno);
        s.caller_in = above_stdio(from_child[0]);
        child_out = above_stdio(from_child[1]);
        // Two pipes are separate open files, so each of the test's ends needs the flag.
        set_flags(s.caller_in.get(), true);
        set_flags(s.caller_out.get(), true);
        launch.input = child_in.get();
        launch.output = child_out.get();
        s.has_caller = true;
    } else if (options.caller == CallerChannel::pseudo_terminal) {
        int caller_master = -1, caller_slave = -1;
        if (::openpty(&caller_master, &caller_slave, nullptr, nullptr, &size) < 0)
            return testing::AssertionFailure() << "openpty: " << std::strerror(errno);
        s.caller_in = above_stdio(caller_master);
        // As with the socket, one descriptor serves both directions, and the duplicate shares its
        // flags.
        s.caller_out = Fd(::fcntl(s.caller_in.get(), F_DUPFD_CLOEXEC, 3));
        s.caller_slave = above_stdio(caller_slave);
        set_flags(s.caller_in.get(), true);
        set_flags(s.caller_slave.get(), false);
        launch.input = launch.output = s.caller_slave.get();
        s.has_caller = true;
    }

    std::array<int, 2> report{};
    if (::pipe2(report.data(), O_CLOEXEC) < 0)
        return testing::AssertionFailure() << "pipe: " << std::strerror(errno);
    Fd report_read = above_stdio(report[0]);
    Fd report_write = above_stdio(report[1]);
    launch.report = report_write.get();

    // A write to a caller channel that the program has closed must fail, not kill the test.
    ::signal(SIGPIPE, SIG_IGN);
    // The emulator has to match the pty before any output arrives, or lines would wrap at the
    // wrong column.
    vterm_set_size(s.vt.get(), options.rows, options.columns);
    s.rows = options.rows;
    s.columns = options.columns;

    pid_t pid = ::fork();
    if (pid < 0) return testing::AssertionFailure() << "fork: " << std::strerror(errno);
    if (pid == 0) run_child(launch);
    s.pid = pid;
    // The parent's copy must be closed, or the read below would never see end of file. In the same
    // way, closing the child's ends lets the caller channel report when the program has closed its
    // own.
    report_write.reset();
    child_in.reset();
    child_out.reset();

    LaunchFailure failure{};
    ssize_t n;
    // Blocks until the exec closes the pipe, which gives 0, or the child sends a failure record.
    do n = ::read(report_read.get(), &failure, sizeof failure);
    while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof failure)) {
        // The child is already on its way out with code 127, so this wait is short.
        s.reap(0);
        return testing::AssertionFailure()
               << "cannot start " << argv[0] << ": "
               << launch_stages.at(static_cast<std::size_t>(failure.stage)) << ": "
               << std::strerror(failure.error);
    }
    // glibc 2.36's <sys/pidfd.h> lacks C linkage for C++, hence the raw call.
    s.pidfd = Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!s.pidfd) {
        // Saved because the kill and wait that follow may change errno.
        int error = errno;
        s.kill_running();
        return testing::AssertionFailure() << "pidfd_open: " << std::strerror(error);
    }
    return testing::AssertionSuccess();
}

// What does not fit now is sent during later waits. Bytes sent before start() stay in the queue
// until there is a terminal.
void ScriptedTerminal::send(std::string_view bytes) {
    state_->to_terminal.append(bytes);
    state_->write_pending(state_->master, state_->to_terminal);
}

// The emulator chooses the byte sequence, because for keys such as the arrows it depends on the
// mode the program has set. It arrives in to_terminal through on_reply before the call returns.
void ScriptedTerminal::press(Key key) {
    vterm_keyboard_key(state_->vt.get(), vterm_key(key), VTERM_MOD_NONE);
    state_->write_pending(state_->master, state_->to_terminal);
}

// A plain letter goes out as escape followed by the letter.
void ScriptedTerminal::press_alt(char letter) {
    vterm_keyboard_unichar(state_->vt.get(), static_cast<unsigned char>(letter), VTERM_MOD_ALT);
    state_->write_pending(state_->master, state_->to_terminal);
}

// Keeps serving the channels until `done` holds; on failure says why, with
// `context` (the screen, usually) appended.
testing::AssertionResult
ScriptedTerminal::State::serve_until(Deadline deadline, const std::string& waiting_for,
                                     const std::function<bool()>& done,
                                     const std::function<std::string()>& context) {
    auto until = SteadyClock::now() + deadline;
    // Takes in what has already arrived, so a condition that is met succeeds even with a deadline
    // of zero.
    drain();
    for (;;) {
        // Tested before the exit status, so text printed just before the program ended still
        // counts.
        if (done()) return testing::AssertionSuccess();
        if (!started()) return testing::AssertionFailure() << "no program started, " << waiting_for;
        if (exit_status)
            return testing::AssertionFailure()
                   << "the program " << describe(*exit_status) << " while " << waiting_for << "\n"
                   << context();
        if (SteadyClock::now() >= until)
            return testing::AssertionFailure()
                   << deadline.count() << " ms passed while " << waiting_for << "\n"
                   << context();
        pump(until);
    }
}

// Searches row by row, so text that wraps onto a second row is not found.
testing::AssertionResult ScriptedTerminal::wait_for_text(std::string_view text, Deadline deadline) {
    return state_->serve_until(
        deadline, "waiting for \"" + printable(text) + "\" on the screen",
        [&] {
            for (int row = 1; row <= state_->rows; ++row)
                if (screen_row(row).find(text) != std::string::npos) return true;
            return false;
        },
        [&] { return screen_dump(); });
}

testing::AssertionResult ScriptedTerminal::wait_for_row(int row, std::string_view text,
                                                        Deadline deadline) {
    return state_->serve_until(
        deadline, "waiting for \"" + printable(text) + "\" in row " + std::to_string(row),
        [&] { return screen_row(row).find(text) != std::string::npos; },
        [&] { return screen_dump(); });
}

// Searches everything written since the start, so a match from before the call satisfies it too.
testing::AssertionResult ScriptedTerminal::wait_for_output(std::string_view bytes,
                                                           Deadline deadline) {
    return state_->serve_until(
        deadline, "waiting for the bytes \"" + printable(bytes) + "\"",
        [&] { return state_->output.find(bytes) != std::string::npos; },
        [&] { return "last bytes: \"" + printable(tail(state_->output, 400)) + "\""; });
}

// Gives the default status when no program was started or the time ran out; the program is then
// left running. The channels are served meanwhile, so a program with much to print is not stuck on
// a full terminal.
ExitStatus ScriptedTerminal::wait_for_exit(Deadline deadline) {
    State& s = *state_;
    if (!s.started()) return {};
    auto until = SteadyClock::now() + deadline;
    while (!s.exit_status && SteadyClock::now() < until) s.pump(until);
    return s.exit_status.value_or(ExitStatus{});
}

std::string ScriptedTerminal::screen_row(int row) const {
    std::string text;
    // Rows count from 1 here and from 0 in libvterm. A row outside the screen gives an empty
    // string.
    if (row < 1 || row > state_->rows) return text;
    for (int column = 0; column < state_->columns; ++column) {
        VTermScreenCell raw{};
        vterm_screen_get_cell(state_->screen, VTermPos{row - 1, column}, &raw);
        // A wide character spans two cells but is added once. With UTF-8 text as well, a byte
        // position in the result need not be a column.
        if (!is_wide_continuation(raw)) text += to_terminal_cell(raw).text;
    }
    return text;
}

std::string ScriptedTerminal::screen_row_trimmed(int row) const {
    std::string text = screen_row(row);
    // A blank row gives npos, and npos + 1 is 0, so the whole string is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string ScriptedTerminal::screen_text() const {
    std::string text;
    for (int row = 1; row <= state_->rows; ++row) {
        if (row > 1) text.push_back('\n');
        text += screen_row_trimmed(row);
    }
    return text;
}

std::string ScriptedTerminal::screen_dump() const {
    CellPosition at = cursor();
    std::string dump = "screen, cursor at row " + std::to_string(at.row) + ", column " +
                       std::to_string(at.column) + ":\n";
    for (int row = 1; row <= state_->rows; ++row) {
        std::string number = std::to_string(row);
        // Pads single digits, so the bars line up in the failure message.
        if (number.size() < 2) number.insert(0, " ");
        dump += number + "|" + screen_row_trimmed(row) + "\n";
    }
    return dump;
}

TerminalCell ScriptedTerminal::cell(int row, int column) const {
    if (row < 1 || row > state_->rows || column < 1 || column > state_->columns) return {};
    VTermScreenCell raw{};
    vterm_screen_get_cell(state_->screen, VTermPos{row - 1, column - 1}, &raw);
    return to_terminal_cell(raw);
}

CellPosition ScriptedTerminal::cursor() const {
    VTermPos position{};
    // libvterm counts from 0, so both coordinates are raised by one to match cell() and
    // screen_row().
    vterm_state_get_cursorpos(vterm_obtain_state(state_->vt.get()), &position);
    return {position.row + 1, position.col + 1};
}

bool ScriptedTerminal::cursor_visible() const {
    return state_->cursor_visible;
}

const std::string& ScriptedTerminal::output() const {
    return state_->output;
}

termios ScriptedTerminal::terminal_mode() const {
    termios mode{};
    // Asking the master returns the settings the program made on its side of the pty. Before
    // start() the result is all zeros.
    if (state_->master) ::tcgetattr(state_->master.get(), &mode);
    return mode;
}

termios ScriptedTerminal::caller_terminal_mode() const {
    termios mode{};
    // Only a pseudo-terminal caller has these settings; with the other channels the result is all
    // zeros.
    if (state_->caller_slave) ::tcgetattr(state_->caller_slave.get(), &mode);
    return mode;
}

void ScriptedTerminal::send_caller(std::string_view bytes) {
    state_->to_caller.append(bytes);
    state_->write_pending(state_->caller_out, state_->to_caller);
}

testing::AssertionResult ScriptedTerminal::wait_for_caller(std::string_view bytes,
                                                           Deadline deadline) {
    State& s = *state_;
    if (!s.has_caller) return testing::AssertionFailure() << "the program has no caller channel";
    // Computed anew on each call, because caller_received grows while waiting and an older view
    // could point into freed memory.
    auto untaken = [&] { return std::string_view(s.caller_received).substr(s.caller_taken); };
    return s.serve_until(
        deadline, "waiting for the caller to receive \"" + printable(bytes) + "\"",
        [&] { return untaken().find(bytes) != std::string_view::npos; },
        [&] {
            return "caller received: \"" + printable(tail(untaken(), 400)) + "\"\n" + screen_dump();
        });
}

// Returns what came since the previous call, after taking in what is ready now. It does not wait,
// so an empty result may only mean that nothing has arrived yet.
std::string ScriptedTerminal::read_caller() {
    State& s = *state_;
    s.drain();
    std::string taken = s.caller_received.substr(s.caller_taken);
    s.caller_taken = s.caller_received.size();
    return taken;
}

void ScriptedTerminal::close_caller() {
    // Both must go, since for a socket or pty they are duplicates and the line stays open while
    // one remains. Bytes already received can still be read.
    state_->caller_out.reset();
    state_->caller_in.reset();
    state_->to_caller.clear();
}

} // namespace testing_support
