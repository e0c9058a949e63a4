#pragma once
// Process signals: a hang-up or termination request is noted, never acted on
// mid-way; fatal signals give the terminal its mode back before the process dies.
#include <csignal>
#include <string_view>

struct termios;

namespace host {

// SIGPIPE ignored; SIGHUP and SIGTERM noted without SA_RESTART, so a
// waiting poll or read returns early with EINTR; the fatal signals below.
// Safe to call more than once.
void install_signal_handlers();

// True once SIGHUP or SIGTERM has arrived.
bool hangup_signalled();

// A descriptor that turns readable when the hang-up flag is set, and stays
// so: a wait that polls it cannot sleep through a hang-up that came just
// before it began. -1 before install_signal_handlers.
int hangup_doorbell();
// Empties a doorbell rung with the flag unset: by a child forked from this
// process, whose handler shares the pipe. Such a ring would otherwise end
// every later wait at once.
void silence_stray_doorbell();

void clear_hangup_for_tests();

// SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT and SIGINT: the armed
// terminal is restored, then the signal is raised again with the action
// that was in place before (normally the default one).
void install_fatal_handlers();

// What a fatal signal puts back on fd: the mode, then the reset bytes
// (leave the alternate screen, normal attributes, cursor shown).
void arm_terminal_restore(int fd, const termios& mode, std::string_view reset);
void disarm_terminal_restore();

// A second terminal for the fatal handler: the caller's line, whose mode is
// put back before the sysop's terminal is.
void arm_line_restore(int fd, const termios& mode);
void disarm_line_restore();

// SIGWINCH noted; take_resize is true once after each change of size.
void install_resize_handler();
bool take_resize();

// Puts handler in place for signal (empty mask, the flags given) and the
// previous action back at restore() or at the latest on destruction.
class ScopedSignalAction {
  public:
    ScopedSignalAction(int signal, void (*handler)(int), int flags);
    ~ScopedSignalAction() { restore(); }
    ScopedSignalAction(const ScopedSignalAction&) = delete;
    ScopedSignalAction& operator=(const ScopedSignalAction&) = delete;

    void restore();

  private:
    int signal_;
    struct sigaction previous_ {};
    bool active_ = true;
};

} // namespace host
