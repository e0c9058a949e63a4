/*
 * Runs a door program on one end of a loopback TCP connection and plays the caller on the other.
 * The listener makes both ends; the door's end moves into a forked child that puts it on the
 * agreed descriptor before exec, while the client keeps the other and sorts incoming bytes into
 * raw and decoded text. Waits on sockets and on the child's exit share one poll helper that works
 * towards a fixed point in time, so interrupted or repeated polls do not lengthen them.
 * Descriptors have a single owner that closes them, which is what lets each side see the other
 * hang up.
 */
#include "telnet_e2e/telnet_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

// Passed to execve, so the door runs with the test's own environment.
extern char** environ;

namespace telnet_e2e {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as wait forever. Once the time has passed,
// the result is 0 and poll just looks once.
int milliseconds_until(SteadyClock::time_point until) {
    auto left = std::chrono::duration_cast<Deadline>(until - SteadyClock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// One readable or writable event within the time left; false when it passed.
bool poll_one(int fd, short events, SteadyClock::time_point until) {
    pollfd p{fd, events, 0};
    int ready = 0;
    // The time left is worked out again after each interruption, so signals cannot stretch the
    // wait.
    do ready = ::poll(&p, 1, milliseconds_until(until));
    while (ready < 0 && errno == EINTR);
    // A hang-up or socket error counts as ready too; the read that follows then finds out which it
    // was.
    return ready > 0;
}

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

std::string printable(std::string_view bytes) {
    std::string out;
    // The unsigned type keeps 0xFF from turning negative, so it prints as \xFF.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string tail(std::string_view text, std::size_t length) {
    // With 1000 bytes and a length of 400 the copy starts at 600; a shorter text is returned
    // whole.
    return std::string(text.substr(text.size() > length ? text.size() - length : 0));
}

} // namespace

// The source is left at -1, so only the new owner closes the descriptor.
Fd::Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
}

// Closes the held descriptor before taking the new one, so the two must differ.
void Fd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

// ---- Listener --------------------------------------------------------------

Listener::Listener() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // Port 0 lets the kernel choose; getsockname then overwrites the address with the port it
    // picked.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (!socket_ || ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket_.get(), 8) != 0 ||
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // A constructor cannot return a result, so the failure is recorded here and the port stays
        // 0.
        ADD_FAILURE() << "cannot listen on 127.0.0.1: " << std::strerror(errno);
        return;
    }
    port_ = ntohs(address.sin_port);
}

Fd Listener::connect() const {
    Fd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = loopback(port_);
    if (!client ||
        ::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "cannot connect to 127.0.0.1:" << port_ << ": " << std::strerror(errno);
        return {};
    }
    return client;
}

Fd Listener::accept(Deadline deadline) const {
    // Polling first puts a limit on the wait, which accept alone would not have.
    if (!poll_one(socket_.get(), POLLIN, SteadyClock::now() + deadline)) {
        ADD_FAILURE() << "no connection to 127.0.0.1:" << port_ << " in time";
        return {};
    }
    return Fd(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
}

// ---- DoorProcess -----------------------------------------------------------

namespace {

// Prepared before fork: afterwards the child only makes async-signal-safe calls.
struct Launch {
    // Owns the bytes argv points into, so it must not change once argv is filled.
    std::vector<std::string> strings;
    std::vector<char*> argv;
    std::string directory;
    std::string output;
    int socket = -1;
    int handle_fd = -1;
};

// Runs in the child and never returns to the test. Exit code 126 means the setup failed and 127
// that the program could not be run. _exit skips the exit handlers and buffered output copied from
// the parent.
[[noreturn]] void run_door(const Launch& launch) {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_UNBLOCK, &all, nullptr);
    // Ignored signals, like the blocked mask cleared above, would survive exec and reach the door.
    // The calls for SIGKILL and SIGSTOP fail without harm.
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    if (::setsid() < 0 || ::chdir(launch.directory.c_str()) != 0) ::_exit(126);
    // Both files are opened after chdir, so the directory must be absolute: a relative one would
    // be applied twice to the output path.
    const int null_fd = ::open("/dev/null", O_RDONLY);
    const int out_fd = ::open(launch.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null_fd < 0 || out_fd < 0) ::_exit(126);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(out_fd, STDERR_FILENO);
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    // close_range has just marked every descriptor from 3 up to close on exec. dup2 onto the same
    // number does nothing and would leave that mark, so it is cleared by hand.
    if (launch.socket == launch.handle_fd)
        ::fcntl(launch.handle_fd, F_SETFD, 0);
    else
        ::dup2(launch.socket, launch.handle_fd); // the copy is not close-on-exec
    ::execve(launch.argv[0], launch.argv.data(), environ);
    ::_exit(127);
}

} // namespace

DoorProcess::~DoorProcess() {
    // Negative means never started or already reaped, so no signal goes to a process id that may
    // have been reused.
    if (pid_ < 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

testing::AssertionResult DoorProcess::start(const std::vector<std::string>& argv,
                                            const std::string& dir, Fd socket, int handle_fd) {
    if (pid_ >= 0) return testing::AssertionFailure() << "the door already runs";
    // Descriptors 0 to 2 are taken by the redirections, so the handle has to lie above them.
    if (argv.empty() || !socket || handle_fd < 3)
        return testing::AssertionFailure() << "no program, socket or handle";
    Launch launch;
    launch.strings = argv;
    // Goes by reference over the finished copy, so the pointers lead into launch and not into a
    // temporary.
    for (std::string& s : launch.strings) launch.argv.push_back(s.data());
    launch.argv.push_back(nullptr);
    launch.directory = dir;
    launch.output = dir + "/door.out";
    launch.socket = socket.get();
    launch.handle_fd = handle_fd;

    const pid_t pid = ::fork();
    if (pid < 0) return testing::AssertionFailure() << "fork: " << std::strerror(errno);
    if (pid == 0) run_door(launch);
    // Set before the pidfd is opened, so the destructor still ends the child if that step fails.
    pid_ = pid;
    // glibc 2.36's <sys/pidfd.h> lacks C linkage for C++, hence the raw call.
    pidfd_ = Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!pidfd_) return testing::AssertionFailure() << "pidfd_open: " << std::strerror(errno);
    return testing::AssertionSuccess();
}

testing_support::ExitStatus DoorProcess::wait_for_exit(Deadline deadline) {
    using testing_support::ExitStatus;
    // On a timeout, or before any start, this is the default status; after the door was reaped, it
    // is the stored result again. The pidfd turns readable when the process exits, which gives the
    // wait its deadline.
    if (pid_ < 0 || !poll_one(pidfd_.get(), POLLIN, SteadyClock::now() + deadline)) return status_;
    int status = 0;
    pid_t reaped = 0;
    do reaped = ::waitpid(pid_, &status, 0);
    while (reaped < 0 && errno == EINTR);
    if (reaped != pid_) return status_;
    // Marks the child as reaped, so the destructor leaves it alone.
    pid_ = -1;
    pidfd_.reset();
    status_ = WIFEXITED(status) ? ExitStatus::exited_with(WEXITSTATUS(status))
                                : ExitStatus::killed_by(WTERMSIG(status));
    return status_;
}

// ---- TelnetClient ----------------------------------------------------------

TelnetClient::TelnetClient(Fd fd) : fd_(std::move(fd)) {}

void TelnetClient::send(std::string_view bytes) {
    const auto until = SteadyClock::now() + default_deadline;
    while (!bytes.empty() && fd_) {
        // Without MSG_NOSIGNAL, writing to a door that has gone would raise SIGPIPE and could end
        // the whole test program.
        ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The door reads only while it waits: what it has not taken yet is
        // drained here so that neither side stalls on a full buffer.
        if (n < 0 && errno != EAGAIN) break;
        if (!read_some(until) && SteadyClock::now() >= until) break;
    }
    if (!bytes.empty()) ADD_FAILURE() << "could not send \"" << printable(bytes) << "\"";
}

testing::AssertionResult TelnetClient::wait_for(std::string_view text, Deadline deadline) {
    return wait(
        [&] {
            // Searches from the end of the last match. In "abXcdX" a first wait for "X" moves the
            // mark to 3 and a second one finds the X at 5. A failed wait leaves the mark where it
            // was.
            std::size_t found = data_.find(text, data_taken_);
            if (found == std::string::npos) return false;
            data_taken_ = found + text.size();
            return true;
        },
        "\"" + printable(text) + "\"", deadline);
}

testing::AssertionResult TelnetClient::wait_for_raw(std::string_view bytes, Deadline deadline) {
    // Leaves the mark used by wait_for alone, so raw checks can be mixed in freely.
    return wait([&] { return raw_.find(bytes) != std::string::npos; },
                "raw \"" + printable(bytes) + "\"", deadline);
}

template <class Done>
testing::AssertionResult TelnetClient::wait(Done done, std::string_view what, Deadline deadline) {
    const auto until = SteadyClock::now() + deadline;
    // The condition is tested before the clock and the closed flag, so text that came in just
    // before a hang-up still counts.
    while (!done()) {
        if (closed_ || SteadyClock::now() >= until)
            return testing::AssertionFailure()
                   << "waiting for " << what << (closed_ ? ": the door hung up" : ": timed out")
                   << "\nreceived: \"" << printable(tail(data_, 400)) << "\"";
        read_some(until);
    }
    return testing::AssertionSuccess();
}

bool TelnetClient::read_some(SteadyClock::time_point until) {
    if (closed_ || !fd_) return false;
    // A timeout also returns true, because false stands for a closed connection; callers check the
    // clock themselves.
    if (!poll_one(fd_.get(), POLLIN, until)) return true;
    char buffer[4096];
    ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    // Zero is an orderly end, and other errors such as a reset are treated as a hang-up as well.
    if (n <= 0) {
        closed_ = true;
        return false;
    }
    raw_.append(buffer, static_cast<std::size_t>(n));
    // The state outlives each read, so a command split between two reads is still recognised.
    for (ssize_t i = 0; i < n; ++i) decode(static_cast<unsigned char>(buffer[i]));
    return true;
}

// Example: FF FD 18 41 leaves only "A" in the data, and FF FF leaves a single FF.
void TelnetClient::decode(unsigned char byte) {
    constexpr unsigned char iac = 0xFF, sb = 0xFA, se = 0xF0, will = 0xFB, dont = 0xFE;
    switch (state_) {
    case State::data:
        if (byte == iac)
            state_ = State::iac;
        else
            data_.push_back(static_cast<char>(byte));
        break;
    case State::iac:
        if (byte == iac) data_.push_back(static_cast<char>(byte));
        // WILL to DONT, 0xFB to 0xFE, are followed by an option byte that has to be skipped. A
        // doubled 0xFF lies above that range and goes back to data, as do two-byte commands such
        // as NOP.
        state_ = byte == sb                     ? State::subnegotiation
                 : byte >= will && byte <= dont ? State::option
                                                : State::data;
        break;
    case State::option:
        state_ = State::data;
        break;
    case State::subnegotiation:
        if (byte == iac) state_ = State::subnegotiation_iac;
        break;
    case State::subnegotiation_iac:
        // Only IAC SE ends the block; any other byte after an IAC, a doubled one included, stays
        // inside it.
        state_ = byte == se ? State::data : State::subnegotiation;
        break;
    }
}

} // namespace telnet_e2e
