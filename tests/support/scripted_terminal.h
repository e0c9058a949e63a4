#pragma once
// A program under test on a pseudo-terminal, read through a terminal
// emulator as the sysop's xterm would show it.
//
//     testing_support::ScriptedTerminal sysop;
//     testing_support::TerminalOptions options; // fields set one by one: g++ 12 warns
//     options.directory = dir;                  // about designated initializers
//     ASSERT_TRUE(sysop.start({POLLWICK_BINARY, "door.cfg", "LOCAL"}, options));
//     ASSERT_TRUE(sysop.wait_for_text("Please enter your name"));
//     sysop.send("Ada Lovelace");
//     sysop.press(testing_support::Key::enter);
//     ASSERT_TRUE(sysop.wait_for_row(24, "Ada Lovelace"));
//     sysop.press(testing_support::Key::f9);
//     EXPECT_EQ(sysop.wait_for_exit(), ExitStatus::exited_with(0)) << sysop.screen_dump();
//
// With `options.caller = CallerChannel::socket_pair` (or `pipe_pair`) the program's
// standard input and output are a channel to the caller instead of the pty,
// which stays its controlling terminal (/dev/tty) and its standard error:
// send_caller() types as the caller, wait_for_caller() and read_caller()
// read what the program sent, close_caller() hangs up.
//
// Nothing happens in the background: the pty and the caller channel are read,
// and queued input is written, only inside the wait_for_* calls (and
// read_caller). Every wait returns as soon as its condition holds, or fails
// when the deadline passes or the program has exited first; a failed wait
// carries the emulated screen in its message. The destructor kills the
// program (SIGKILL to its process group) if it still runs, and reaps it.
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <termios.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace testing_support {

using Deadline = std::chrono::milliseconds;
constexpr Deadline default_deadline{10'000};

// pseudo_terminal: a second pty, left in its cooked mode, as the caller's line.
enum class CallerChannel { none, socket_pair, pipe_pair, pseudo_terminal };
inline void PrintTo(CallerChannel channel, std::ostream* out) {
    constexpr const char* names[] = {"none", "socket pair", "pipe pair", "pseudo-terminal"};
    *out << names[static_cast<int>(channel)];
}

struct TerminalOptions {
    std::string directory;                                        // empty: the test's own
    std::vector<std::pair<std::string, std::string>> environment; // added or replaced
    int rows = 25;
    int columns = 80;
    CallerChannel caller = CallerChannel::none;
};

struct ExitStatus {
    enum class Kind { running, exited, signalled };
    Kind kind = Kind::running;
    int value = 0; // exit code or signal number

    static ExitStatus exited_with(int code) { return {Kind::exited, code}; }
    static ExitStatus killed_by(int signal_number) { return {Kind::signalled, signal_number}; }
    bool operator==(const ExitStatus&) const = default;
};
void PrintTo(const ExitStatus& status, std::ostream* out);

// Keys as xterm sends them; the cursor keys follow the application-cursor
// mode that the program has set.
enum class Key {
    enter,
    escape,
    tab,
    backspace,
    up,
    down,
    left,
    right,
    home,
    end,
    insert,
    del,
    page_up,
    page_down,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
};

struct CellPosition {
    int row = 1; // 1-based
    int column = 1;
    bool operator==(const CellPosition&) const = default;
};
void PrintTo(const CellPosition& position, std::ostream* out);

constexpr int default_colour = -1; // the terminal's own foreground or background
constexpr int direct_colour = -2;  // set as RGB, not from the palette

struct TerminalCell {
    char32_t character = U' ';
    std::string text = " ";          // the character and any combining marks, UTF-8
    int foreground = default_colour; // palette index 0-255
    int background = default_colour;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
};

class ScriptedTerminal {
  public:
    ScriptedTerminal();
    ~ScriptedTerminal();
    ScriptedTerminal(const ScriptedTerminal&) = delete;
    ScriptedTerminal& operator=(const ScriptedTerminal&) = delete;

    // argv[0] without a slash is looked up along PATH. Fails when the
    // program cannot be started (not found, bad directory) or already runs.
    testing::AssertionResult start(const std::vector<std::string>& argv,
                                   const TerminalOptions& options = {});
    int pid() const;

    // The sysop's keyboard. What the pty does not take at once is written
    // while waiting.
    void send(std::string_view bytes);
    void press(Key key);
    void press_alt(char letter);

    testing::AssertionResult wait_for_text(std::string_view text,
                                           Deadline deadline = default_deadline);
    testing::AssertionResult wait_for_row(int row, std::string_view text,
                                          Deadline deadline = default_deadline);
    // Raw bytes the program wrote to the pty, before any interpretation.
    testing::AssertionResult wait_for_output(std::string_view bytes,
                                             Deadline deadline = default_deadline);
    // Running when the deadline passes first.
    ExitStatus wait_for_exit(Deadline deadline = default_deadline);

    // Emulated screen, rows and columns 1-based.
    std::string screen_row(int row) const;         // full width, UTF-8
    std::string screen_row_trimmed(int row) const; // trailing blanks removed
    std::string screen_text() const;               // trimmed rows joined by "\n"
    std::string screen_dump() const;               // numbered rows and the cursor, for messages
    TerminalCell cell(int row, int column) const;
    CellPosition cursor() const;
    bool cursor_visible() const;
    // Everything the program wrote to the pty so far.
    const std::string& output() const;
    // The pty's current mode, as the program left it.
    termios terminal_mode() const;

    // Caller channel.
    void send_caller(std::string_view bytes);
    testing::AssertionResult wait_for_caller(std::string_view bytes,
                                             Deadline deadline = default_deadline);
    // Takes what the caller received and has not been taken yet; the next
    // wait_for_caller only looks at bytes after it.
    std::string read_caller();
    // Closes the caller's end: the program sees end of file (a dropped line).
    void close_caller();
    // The caller's pty mode (CallerChannel::pseudo_terminal only).
    termios caller_terminal_mode() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace testing_support
