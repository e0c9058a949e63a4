#pragma once
// The sysop's console: shows the 80x25 cell screen and delivers the local
// keys. The real one drives the terminal the door was started from through
// ncursesw; without a terminal the door runs headless.
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/geometry.h"

namespace host {

// Character (code page 437) then attribute, row by row.
using ScreenCells = std::span<const std::uint8_t, screen_bytes>;

struct Cursor {
    int row = 1;    // 1-25
    int column = 1; // 1-80
    bool visible = true;
};

class Console {
  public:
    virtual ~Console() = default;
    // Brings the terminal up to date: only cells that changed are written.
    virtual void present(ScreenCells cells, Cursor cursor) = 0;
    // True when a decoded key is waiting; the key is not taken.
    virtual bool key_ready() = 0;
    // Waits for a key: 1-255 for characters, 256 + scan code for the others;
    // 0 when the wait ends without one (a hang-up signal, the input closed).
    virtual int read_key() = 0;
    // Rings the terminal's bell.
    virtual void bell() = 0;
    // Hands the terminal back in its normal mode (for a shell) and takes it
    // over again afterwards, repainting everything.
    virtual void suspend() = 0;
    virtual void resume() = 0;
    // Text for the sysop only, written while suspended (code page 437).
    virtual void write_text(std::string_view text) = 0;
    // The descriptor that key_ready watches, or -1.
    virtual int input_fd() const = 0;
    // Between suspend and resume: runs the sysop's shell on a terminal of
    // another process (a watcher's) and waits until it ends. False when
    // the shell is the door's own to run.
    virtual bool run_remote_shell() { return false; }
};

Console& console();
// Installs a console; nullptr puts the headless one back.
void set_console(Console* replacement);

// Opens the terminal on fd (normally the controlling terminal) for the
// sysop's screen; nullptr when fd is not a terminal, TERM is unset or dumb,
// no UTF-8 character type is available, or ncurses refuses it. Installs the
// host's signal handlers (host/signals.h) first. The terminal's mode comes
// back when the console is destroyed, at exit and on a fatal signal.
std::unique_ptr<Console> open_terminal_console(int in_fd, int out_fd);

// No terminal: shows nothing and has no keys.
class HeadlessConsole : public Console {
  public:
    void present(ScreenCells, Cursor) override {}
    bool key_ready() override { return false; }
    int read_key() override { return 0; }
    void bell() override {}
    void suspend() override {}
    void resume() override {}
    void write_text(std::string_view) override {}
    int input_fd() const override { return -1; }
};

// For tests: keys pushed by hand, the last presented frame kept.
class FakeConsole final : public Console {
  public:
    void present(ScreenCells cells, Cursor cursor) override;
    bool key_ready() override { return !keys.empty(); }
    int read_key() override;
    void bell() override { ++bells; }
    void suspend() override { ++suspends; }
    void resume() override { ++resumes; }
    void write_text(std::string_view text) override { written.append(text); }
    int input_fd() const override { return -1; }

    std::deque<int> keys;
    std::string written;
    int presents = 0, bells = 0, suspends = 0, resumes = 0;
    std::uint8_t last_frame[screen_bytes] = {};
    Cursor last_cursor;
};

} // namespace host
