/*
 * Turns signals into flags that ordinary code polls, and restores terminals when a fatal signal
 * ends the process. A hang-up sets its flag and writes a byte to a pipe, so a poll on the pipe's
 * read end wakes as well. The fatal handler works from two records, filled ahead by the arm
 * functions, and then hands the signal on to the action saved at installation. All of this state
 * is global to the process, because a handler receives nothing but the signal number.
 */
#include "host/signals.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace host {
namespace {

volatile std::sig_atomic_t hangup = 0;
volatile std::sig_atomic_t resized = 0;

// Read by the fatal handler: filled while disarmed, armed last.
struct TerminalRestore {
    volatile std::sig_atomic_t armed = 0;
    int fd = -1;
    termios mode{};
    std::array<char, 256> reset{};
    std::size_t reset_length = 0;
};
TerminalRestore restore;
TerminalRestore line_restore;

constexpr std::array fatal_signals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT, SIGINT};
std::array<struct sigaction, NSIG> previous{};

// The hang-up doorbell's two ends, made before the handler is in place.
int doorbell_read = -1;
int doorbell_write = -1;

// The flag is set before the byte is written, so whoever the pipe wakes finds it set. errno is
// saved because the handler may interrupt code about to test it.
void on_hangup(int) {
    hangup = 1;
    const int saved = errno;
    [[maybe_unused]] auto rung = write(doorbell_write, "!", 1);
    errno = saved;
}

// Non-blocking at both ends: a full pipe cannot stall the handler, and draining stops when the
// pipe is empty. If pipe2 fails both ends stay -1 and the flag alone reports a hang-up.
void make_doorbell() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    doorbell_read = ends[0];
    doorbell_write = ends[1];
}

void silence_doorbell() {
    char bytes[64];
    while (doorbell_read >= 0 && read(doorbell_read, bytes, sizeof bytes) > 0) {
    }
}
void on_resize(int) {
    resized = 1;
}

// Async-signal-safe calls only.
void on_fatal(int signal_number) {
    if (line_restore.armed) tcsetattr(line_restore.fd, TCSANOW, &line_restore.mode);
    if (restore.armed) {
        tcsetattr(restore.fd, TCSANOW, &restore.mode);
        [[maybe_unused]] auto written =
            write(restore.fd, restore.reset.data(), restore.reset_length);
    }
    sigaction(signal_number, &previous[static_cast<std::size_t>(signal_number)], nullptr);
    // The signal is blocked while its handler runs, so this one stays pending and meets the
    // previous action once on_fatal returns.
    raise(signal_number);
}

void catch_signal(int signal_number, void (*handler)(int), struct sigaction* old) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a hang-up must cut a wait short
    sigaction(signal_number, &action, old);
}

} // namespace

void install_signal_handlers() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        make_doorbell();
        std::signal(SIGPIPE, SIG_IGN);
        catch_signal(SIGHUP, on_hangup, nullptr);
        catch_signal(SIGTERM, on_hangup, nullptr);
    }
    install_fatal_handlers();
}

bool hangup_signalled() {
    return hangup != 0;
}

int hangup_doorbell() {
    return doorbell_read;
}

void silence_stray_doorbell() {
    if (!hangup_signalled()) silence_doorbell();
}

void clear_hangup_for_tests() {
    hangup = 0;
    silence_doorbell();
}

// The guard matters: a second pass would save on_fatal itself as the previous action, and a fatal
// signal would then come back to it endlessly.
void install_fatal_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int s : fatal_signals) catch_signal(s, on_fatal, &previous[static_cast<std::size_t>(s)]);
}

// A reset string beyond 256 bytes is cut to its first 256.
void arm_terminal_restore(int fd, const termios& mode, std::string_view reset) {
    restore.armed = 0;
    restore.fd = fd;
    restore.mode = mode;
    restore.reset_length = std::min(reset.size(), restore.reset.size());
    std::copy_n(reset.begin(), restore.reset_length, restore.reset.begin());
    restore.armed = 1;
}

void disarm_terminal_restore() {
    restore.armed = 0;
}

void arm_line_restore(int fd, const termios& mode) {
    line_restore.armed = 0;
    line_restore.fd = fd;
    line_restore.mode = mode;
    line_restore.armed = 1;
}

void disarm_line_restore() {
    line_restore.armed = 0;
}

void install_resize_handler() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = on_resize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // a resize is no reason to cut a wait short
    sigaction(SIGWINCH, &action, nullptr);
}

// Several resizes between two calls count as one, so the caller should read the current size after
// a true result.
bool take_resize() {
    if (!resized) return false;
    resized = 0;
    return true;
}

ScopedSignalAction::ScopedSignalAction(int signal, void (*handler)(int), int flags)
    : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal_, &action, &previous_);
}

// Only the first call acts, so the destructor does nothing after an explicit restore. Nested
// objects for one signal must be undone innermost first.
void ScopedSignalAction::restore() {
    if (!active_) return;
    active_ = false;
    sigaction(signal_, &previous_, nullptr);
}

} // namespace host
