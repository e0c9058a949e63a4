// The sysop's console on a real pseudo-terminal, read back through libvterm.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include "host/clock.h"
#include "host/console.h"
#include "host/cp437.h"
#include "host/curses_library.h"
#include "host/keys.h"
#include "host/signals.h"

namespace {

using Frame = std::array<std::uint8_t, host::screen_bytes>;

// Rows and columns count from 1, and a cell takes two bytes, character first. Row 12 column 40
// lands at ((12 - 1) * 80 + 40 - 1) * 2 = 1838, its attribute at 1839. The range is not checked:
// row 0 would turn a negative offset into a huge index.
void set_cell(Frame& frame, int row, int column, std::uint8_t character, std::uint8_t attribute) {
    auto at = static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2);
    frame[at] = character;
    frame[at + 1] = attribute;
}

Frame blank_frame() {
    Frame frame{};
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) set_cell(frame, r, c, ' ', 0x07);
    return frame;
}

// Every character and attribute somewhere, neighbours unalike.
Frame busy_frame(int seed) {
    Frame frame{};
    for (int i = 0; i < 2000; ++i) {
        // Both multipliers are odd, so characters and attributes each run through all 256 values
        // before repeating, and adjacent cells differ in both bytes. The seed shifts the two by
        // different amounts: with seed 1, cell 0 is 01/05 and cell 1 is 08/12 in hex.
        frame[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(i * 7 + seed);
        frame[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>(i * 13 + seed * 5);
    }
    return frame;
}

// Compares the four flag words and the control characters instead of the whole struct, so padding
// and other fields have no say in the result.
bool same_mode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A pseudo-terminal whose output is collected by a thread, so the console
// never blocks on a full buffer.
class Pty {
  public:
    Pty() {
        winsize size{25, 80, 0, 0};
        EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
        // Started in the body, not in the initialiser list: the mutex, the condition variable and
        // the buffer are declared after reader_ and must exist before collect() touches them.
        reader_ = std::thread([this] { collect(); });
    }
    ~Pty() {
        // The thread has to be joined before the descriptors close, or it could poll a number that
        // is already closed or reused. It notices the flag within one poll timeout, about 20 ms.
        stop_ = true;
        reader_.join();
        ::close(slave_);
        ::close(master_);
    }
    int slave() const { return slave_; }

    // Written to the master side, so the bytes reach the console as keyboard input.
    void type(std::string_view bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Changes only the size the kernel reports. The tests raise SIGWINCH themselves and resize the
    // emulator separately, since neither follows from this call.
    void resize(unsigned short rows, unsigned short columns) {
        winsize size{rows, columns, 0, 0};
        ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
    }
    termios mode() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }

    // What the console wrote since the last call: a marker written behind
    // it on the same terminal shows that all of it has come through.
    std::string take() {
        // The counter makes each marker unique, so one that arrives late after a failed call is
        // not taken for the current one. The closing BEL keeps marker 1 from matching the start of
        // marker 10.
        std::string marker = "\x1b]999;" + std::to_string(++markers_) + "\a";
        EXPECT_EQ(::write(slave_, marker.data(), marker.size()), ssize_t(marker.size()));
        std::unique_lock lock(mutex_);
        std::size_t at = std::string::npos;
        // The search runs under the lock, again after each chunk, and leaves the marker's position
        // in at. The time limit turns a lost marker into a failure instead of a hang; what was
        // collected then stays in output_ for the next call.
        bool seen = arrived_.wait_for(lock, std::chrono::seconds(10), [&] {
            at = output_.find(marker);
            return at != std::string::npos;
        });
        EXPECT_TRUE(seen) << "marker never arrived";
        if (!seen) return {};
        std::string before = output_.substr(0, at);
        // The marker goes too, so it never reaches the emulator or a test's comparison.
        output_.erase(0, at + marker.size());
        return before;
    }

    // Held around fork(): the collecting thread allocates only under this
    // lock, so a child cannot inherit the allocator locked by it.
    std::unique_lock<std::mutex> hold_collector() { return std::unique_lock(mutex_); }

  private:
    void collect() {
        std::array<char, 4096> chunk{};
        while (!stop_) {
            // The short timeout lets the loop look at stop_ even when nothing is written.
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            ssize_t got = ::read(master_, chunk.data(), chunk.size());
            if (got <= 0) continue;
            // Taken only after the read, so that a thread waiting for input does not keep take()
            // from the buffer.
            std::lock_guard lock(mutex_);
            output_.append(chunk.data(), static_cast<std::size_t>(got));
            arrived_.notify_all();
        }
    }

    int master_ = -1, slave_ = -1;
    int markers_ = 0;
    std::thread reader_;
    // Atomic because the collecting thread reads it without holding mutex_.
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable arrived_;
    // Guarded by mutex_: collect() appends and take() cuts from the front.
    std::string output_;
};

// What an xterm would show after the bytes.
class Emulator {
  public:
    Emulator() : vt_(vterm_new(25, 80)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        // Gives libvterm a second buffer, so that entering and leaving the alternate screen acts
        // as it does on an xterm. The test of closing depends on it.
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    void resize(int rows, int columns) { vterm_set_size(vt_, rows, columns); }

    // Takes rows and columns from 1 like set_cell(), while libvterm counts from 0.
    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
        return c;
    }
    // A cell that was erased or never written holds 0 in libvterm. Reading it as a space makes it
    // equal to a cell where a space was written.
    char32_t glyph(int row, int column) const {
        uint32_t ch = cell(row, column).chars[0];
        return ch == 0 ? U' ' : ch;
    }
    // The glyphs, row after row, as UTF-8.
    std::string text() const {
        // Rows follow one another without line breaks, so a blank screen is exactly 2000 spaces.
        std::string out;
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c) host::append_utf8(out, glyph(r, c));
        return out;
    }
    // Counts from 0, unlike cell() and the cursor given to the console: a cursor presented at {20,
    // 70} is read here as row 19, col 69.
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }

  private:
    VTerm* vt_;
    VTermScreen* screen_;
};

// A colour held as RGB gives -1, which equals nothing palette() returns, so such a cell fails the
// comparison.
int colour_index(const VTermColor& colour) {
    return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -1;
}

// PC colour numbers as the terminal's palette numbers (red and blue swap places).
int palette(int pc_colour) {
    // The table exchanges bits 0 and 2 of the colour and the bright bit is carried over. PC colour
    // 1 becomes 4; 14 is 6 plus 8, so it becomes 3 + 8 = 11.
    constexpr std::array<int, 8> order = {0, 4, 2, 6, 1, 5, 3, 7};
    return order[static_cast<std::size_t>(pc_colour & 7)] + (pc_colour & 8);
}

// The frame row (from 1) that a terminal row shows; 0 for none to check.
using RowShown = std::function<int(int)>;

// Every visible cell shows the frame's glyph, colours and blink.
testing::AssertionResult shows(
    const Emulator& terminal, const Frame& frame, int rows = 25, int columns = 80,
    const RowShown& row_shown = [](int r) { return r; }) {
    for (int r = 1; r <= rows; ++r) {
        const int frame_row = row_shown(r);
        if (frame_row == 0) continue;
        for (int c = 1; c <= columns; ++c) {
            auto at = static_cast<std::size_t>(((frame_row - 1) * 80 + c - 1) * 2);
            std::uint8_t ch = frame[at], attr = frame[at + 1];
            VTermScreenCell cell = terminal.cell(r, c);
            char32_t want = host::cp437_to_unicode(ch);
            // A space has no ink, so its foreground and blink cannot be seen and the console is
            // free to leave them as they were. Its background still counts.
            bool blank = want == U' ';
            // Bits 4 to 6 of the attribute are the background, bit 7 is blink and the low four
            // bits are the foreground. 0x1E wants background 4, foreground 11 and no blink. Bold
            // must be off even for bright colours, so this check suits only a terminal type with
            // sixteen colours; the eight-colour test compares its cells itself.
            bool ok = terminal.glyph(r, c) == want &&
                      colour_index(cell.bg) == palette((attr >> 4) & 7) &&
                      (blank || colour_index(cell.fg) == palette(attr & 0x0F)) &&
                      (blank || cell.attrs.blink == ((attr & 0x80) != 0)) && !cell.attrs.bold;
            if (!ok) {
                char what[160];
                std::snprintf(what, sizeof what,
                              "row %d column %d: byte %02X attribute %02X shows U+%04X fg %d bg %d "
                              "blink %d bold %d",
                              r, c, ch, attr, unsigned(terminal.glyph(r, c)), colour_index(cell.fg),
                              colour_index(cell.bg), int(cell.attrs.blink), int(cell.attrs.bold));
                return testing::AssertionFailure() << what;
            }
        }
    }
    return testing::AssertionSuccess();
}

// Gives each test its own pseudo-terminal and emulator, with a known TERM. A test opens a console
// on the slave side and sends frames through present(), which keeps the emulator in step with what
// was written.
class TerminalConsole : public testing::Test {
  protected:
    void SetUp() override {
        const char* term = std::getenv("TERM");
        saved_term_ = term ? term : "";
        had_term_ = term != nullptr;
        setenv("TERM", "xterm-256color", 1);
        // ncurses prefers these two variables to the size the terminal reports, so values
        // inherited from the caller would defeat the resize tests.
        unsetenv("LINES");
        unsetenv("COLUMNS");
        // Taken before a console is opened; the tests compare against it to see whether the mode
        // was changed or given back.
        original_ = pty_.mode();
        // Loaded here, before any test forks: a child of this threaded
        // process must not run the dynamic loader, which another thread may
        // have held at the fork.
        host::curses_library();
    }
    void TearDown() override {
        // An empty TERM and an absent one both save as an empty string, so the flag decides which
        // of them to put back.
        if (had_term_)
            setenv("TERM", saved_term_.c_str(), 1);
        else
            unsetenv("TERM");
    }

    // EXPECT lets the run go on after a null console, so each test asserts on the result before
    // using it.
    std::unique_ptr<host::Console> open() {
        auto console = host::open_terminal_console(pty_.slave(), pty_.slave());
        EXPECT_NE(console, nullptr);
        return console;
    }

    // Presents and hands what the terminal received to the emulator.
    std::string present(host::Console& console, const Frame& frame,
                        host::Cursor cursor = {1, 1, true}) {
        console.present(host::ScreenCells(frame), cursor);
        // take() waits for its marker, so the emulator holds the complete frame when this returns.
        // A test that calls the console directly has to take and feed the bytes itself.
        std::string bytes = pty_.take();
        screen_.feed(bytes);
        return bytes;
    }

    // Outlives the consoles, which are locals of the tests, so what a console writes on closing
    // still reaches an open terminal.
    Pty pty_;
    Emulator screen_;
    termios original_{};
    std::string saved_term_;
    bool had_term_ = false;
};

TEST_F(TerminalConsole, PresentShowsEveryGlyphAndColour) {
    auto console = open();
    ASSERT_NE(console, nullptr);
    // The second and third frames are drawn over a full screen of other glyphs and colours, so a
    // cell wrongly left alone would show.
    for (int seed = 0; seed < 3; ++seed) {
        Frame frame = busy_frame(seed * 11);
        present(*console, frame);
        EXPECT_TRUE(shows(screen_, frame)) << "seed " << seed;
    }
}

TEST_F(TerminalConsole, PresentWritesOnlyWhatChanged) {
    auto console = open();
    ASSERT_NE(console, nullptr);
    Frame frame = busy_frame(3);
    present(*console, frame, {3, 4, true});
    // The same frame and the same cursor again must cost no bytes at all.
    EXPECT_EQ(present(*console, frame, {3, 4, true}), "");

    set_cell(frame, 12, 40, 0xC4, 0x1E);
    std::string bytes = present(*console, frame, {3, 4, true});
    EXPECT_NE(bytes.find("\u2500"), std::string::npos);
    // Leaves room for a cursor move, colours and one glyph, but not for redrawing even a single
    // row of 80 columns.
    EXPECT_LT(bytes.size(), 64u) << bytes;
    EXPECT_TRUE(shows(screen_, frame));

    bytes = present(*console, frame, {20, 70, true});
    EXPECT_LT(bytes.size(), 12u) << "a cursor move only: " << bytes;
    EXPECT_EQ(screen_.cursor().row, 19);
    EXPECT_EQ(screen_.cursor().col, 69);
}

TEST_F(TerminalConsole, CursorVisibility) {
    auto console = open();
    ASSERT_NE(console, nullptr);
    Frame frame = blank_frame();
    present(*console, frame, {1, 1, true});
    EXPECT_NE(present(*console, frame, {1, 1, false}).find("\x1b[?25l"), std::string::npos);
    // Hiding a cursor that is already hidden writes nothing, so visibility is remembered like the
    // cells.
    EXPECT_EQ(present(*console, frame, {1, 1, false}), "");
    EXPECT_NE(present(*console, frame, {1, 1, true}).find("\x1b[?25h"), std::string::npos);
}

// The sysop's shell gets its terminal back blank, with or without an
// alternate screen.
TEST_F(TerminalConsole, ClosingRestoresModeAndLeavesBlankScreen) {
    for (const char* term :
         {"xterm-256color", "xterm", "linux", "screen", "tmux-256color", "rxvt-unicode"}) {
        setenv("TERM", term, 1);
        std::string prompt = "sysop@bbs:~$ ";
        // Puts a shell prompt on the screen before the console opens. It must be gone after
        // closing, so merely returning to the old contents would fail.
        ASSERT_EQ(::write(pty_.slave(), prompt.data(), prompt.size()), ssize_t(prompt.size()));
        screen_.feed(pty_.take());
        {
            // The inner block destroys the console, and the checks below it see what closing did.
            auto console = open();
            ASSERT_NE(console, nullptr) << term;
            EXPECT_FALSE(same_mode(pty_.mode(), original_)) << term;
            present(*console, busy_frame(1), {10, 10, false});
        }
        // Collects the closing sequences, which were written after present() had taken its own
        // bytes.
        screen_.feed(pty_.take());
        EXPECT_TRUE(same_mode(pty_.mode(), original_)) << term;
        EXPECT_EQ(screen_.text(), std::string(25 * 80, ' ')) << term;
        EXPECT_EQ(screen_.cursor().row, 0) << term;
        EXPECT_EQ(screen_.cursor().col, 0) << term;
    }
}

// Without sixteen colours a bright foreground is the dark one in bold.
TEST_F(TerminalConsole, EightColourTerminalShowsBrightAsBold) {
    setenv("TERM", "xterm", 1);
    auto console = open();
    ASSERT_NE(console, nullptr);
    Frame frame = blank_frame();
    // The attributes differ only in the bright bit: foreground 14 and 6, both on background 1.
    // Both cells must show palette colour 3, and bold alone tells them apart.
    set_cell(frame, 1, 1, 'Y', 0x1E);
    set_cell(frame, 1, 2, 'b', 0x16);
    present(*console, frame);
    VTermScreenCell bright = screen_.cell(1, 1), dark = screen_.cell(1, 2);
    EXPECT_EQ(colour_index(bright.fg), palette(6));
    EXPECT_TRUE(bright.attrs.bold);
    EXPECT_EQ(colour_index(dark.fg), palette(6));
    EXPECT_FALSE(dark.attrs.bold);
    EXPECT_EQ(colour_index(bright.bg), palette(1));
}

TEST_F(TerminalConsole, SuspendHandsBackTheTerminalAndResumeRepaints) {
    auto console = open();
    ASSERT_NE(console, nullptr);
    Frame frame = busy_frame(5);
    present(*console, frame);

    console->suspend();
    EXPECT_TRUE(same_mode(pty_.mode(), original_));
    console->write_text("Type EXIT to return to the door.....\n\xFE");
    std::string shell = pty_.take();
    // The line feed must arrive as carriage return and line feed, and the CP437 byte FE as the
    // UTF-8 for U+25A0.
    EXPECT_NE(shell.find("Type EXIT to return to the door.....\r\n\u25A0"), std::string::npos);
    screen_.feed(shell);

    Frame later = busy_frame(6); // drawn while the shell runs, shown on return
    // Called directly, not through the helper, so that the bytes are taken once, after resume()
    // has repainted.
    console->present(host::ScreenCells(later), {1, 1, true});
    console->resume();
    screen_.feed(pty_.take());
    EXPECT_FALSE(same_mode(pty_.mode(), original_));
    EXPECT_TRUE(shows(screen_, later));
}

TEST_F(TerminalConsole, ResizeShowsWhatFitsAndRepaints) {
    auto console = open();
    ASSERT_NE(console, nullptr);
    Frame frame = busy_frame(7);
    present(*console, frame);

    host::FakeClock clock;
    // The notice is timed by this clock, so the test moves time forward instead of sleeping.
    host::set_clock(&clock);
    pty_.resize(10, 40);
    screen_.resize(10, 40);
    raise(SIGWINCH);
    set_cell(frame, 2, 2, 'x', 0x4F);   // out of sight above the cursor's rows
    set_cell(frame, 20, 70, 'y', 0x4F); // out of sight on the right
    present(*console, frame, {20, 70, true});
    // Rows 13-20 follow the cursor; the status rows stay at the bottom; the
    // first line tells the sysop, for a while.
    const RowShown small = [](int r) { return r <= 8 ? 12 + r : 15 + r; };
    EXPECT_TRUE(shows(screen_, frame, 10, 40, [&](int r) { return r == 1 ? 0 : small(r); }));
    clock.advance(std::chrono::seconds(5));
    present(*console, frame, {20, 70, true});
    EXPECT_TRUE(shows(screen_, frame, 10, 40, small));
    // The clock is a local, so the global pointer must be dropped before the test returns.
    host::set_clock(nullptr);

    pty_.resize(25, 80);
    screen_.resize(25, 80);
    raise(SIGWINCH);
    present(*console, frame);
    EXPECT_TRUE(shows(screen_, frame));
}

// A terminal grown back to 80x25 while the notice is up shows the whole
// screen: the notice would call it smaller than it is.
TEST_F(TerminalConsole, GrownBackTheNoticeGoes) {
    // This clock is never moved forward, so the notice cannot run out by itself: only the growth
    // back to full size can remove it.
    host::FakeClock clock;
    host::set_clock(&clock);
    auto console = open();
    ASSERT_NE(console, nullptr);
    Frame frame = busy_frame(5);
    present(*console, frame);
    pty_.resize(20, 60);
    screen_.resize(20, 60);
    raise(SIGWINCH);
    present(*console, frame);
    EXPECT_NE(screen_.text().find("smaller than 80x25"), std::string::npos);

    pty_.resize(25, 80);
    screen_.resize(25, 80);
    raise(SIGWINCH);
    present(*console, frame);
    EXPECT_TRUE(shows(screen_, frame));
    host::set_clock(nullptr);
}

// At 80x24, the commonest size, the whole status line stays in sight and
// the text rows follow the cursor; the sysop is told once.
TEST_F(TerminalConsole, At24RowsTheStatusLineStaysWhole) {
    host::FakeClock clock;
    host::set_clock(&clock);
    // The terminal is already short when the console opens, so no SIGWINCH is needed for it to
    // learn the size.
    pty_.resize(24, 80);
    screen_.resize(24, 80);
    auto console = open();
    ASSERT_NE(console, nullptr);
    Frame frame = busy_frame(3);
    const RowShown top_rows = [](int r) { return r <= 22 ? r : r + 1; };
    const RowShown low_rows = [](int r) { return r + 1; };

    present(*console, frame, {5, 1, true});
    EXPECT_NE(screen_.text().find("This terminal is 80x24, smaller than 80x25"), std::string::npos);
    EXPECT_TRUE(shows(screen_, frame, 24, 80, [&](int r) { return r == 1 ? 0 : top_rows(r); }));
    clock.advance(std::chrono::seconds(5));
    present(*console, frame, {5, 1, true});
    EXPECT_TRUE(shows(screen_, frame, 24, 80, top_rows)) << "the notice is gone";

    // Row 23 is the one hidden so far, so the cursor's move there must shift the text rows.
    present(*console, frame, {23, 10, true});
    EXPECT_TRUE(shows(screen_, frame, 24, 80, low_rows)) << "row 23 in sight, row 1 not";
    EXPECT_EQ(screen_.cursor().row, 21) << "row 23 on line 22";
    EXPECT_EQ(screen_.cursor().col, 9);
    present(*console, frame, {1, 1, true});
    EXPECT_TRUE(shows(screen_, frame, 24, 80, top_rows));

    pty_.resize(25, 80);
    screen_.resize(25, 80);
    raise(SIGWINCH);
    present(*console, frame);
    EXPECT_TRUE(shows(screen_, frame));
    pty_.resize(24, 80);
    screen_.resize(24, 80);
    raise(SIGWINCH);
    present(*console, frame, {5, 1, true});
    EXPECT_TRUE(shows(screen_, frame, 24, 80, top_rows)) << "told once only";
    host::set_clock(nullptr);
}

TEST_F(TerminalConsole, KeysFromTheTerminal) {
    auto console = open();
    ASSERT_NE(console, nullptr);
    EXPECT_FALSE(console->key_ready());
    // Typed after opening, because the terminal's original mode could turn Ctrl+C into a signal
    // and the carriage return into a line feed. The literal is split because "\x1bd" would be read
    // as one longer hex escape.
    pty_.type("\x1b[A\x1b"
              "d\x03\r\xc3\xa9\x1bOP");
    EXPECT_EQ(console->read_key(), host::key::up);
    EXPECT_TRUE(console->key_ready());
    // ESC and the letter d, arriving together, make one key and not two.
    EXPECT_EQ(console->read_key(), 288);
    EXPECT_EQ(console->read_key(), 3); // Ctrl+C is a key, not an interrupt
    EXPECT_EQ(console->read_key(), 13);
    // The two UTF-8 bytes of é come back as its single CP437 code.
    EXPECT_EQ(console->read_key(), 0x82);
    EXPECT_EQ(console->read_key(), host::key::f1);
    EXPECT_FALSE(console->key_ready());
    EXPECT_EQ(console->input_fd(), pty_.slave());
}

// A terminal type terminfo does not know leaves the door without the
// screen, and the sysop is told why rather than left wondering. In a child:
// ncurses keeps what its failed newterm allocated.
TEST_F(TerminalConsole, AnUnknownTerminalTypeIsSaid) {
    pid_t child;
    {
        // Held only across the fork. The parent's block ends at once, so the collector can go on;
        // the child drops its own copy of the lock the same way.
        auto collector = pty_.hold_collector();
        child = fork();
    }
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("TERM", "no-such-terminal\x1b[2J", 1);
        // _exit skips the exit handlers and destructors the child copied from the test program.
        // The result travels back as the exit status.
        _exit(host::open_terminal_console(pty_.slave(), pty_.slave()) == nullptr ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const std::string said = pty_.take();
    // The ESC in the terminal type comes out as a question mark, so a strange TERM value cannot
    // clear the sysop's screen through the message.
    EXPECT_TRUE(said.starts_with("Pollwick runs without the sysop's screen: the terminal type "
                                 "no-such-terminal?[2J is unknown\r"))
        << said;
}

TEST_F(TerminalConsole, HangUpEndsTheWaitForAKey) {
    auto console = open();
    ASSERT_NE(console, nullptr);
    // The hang-up is kept for the whole process, so it is cleared before the test and again after
    // it, or later tests would see it.
    host::clear_hangup_for_tests();
    raise(SIGHUP);
    EXPECT_EQ(console->read_key(), 0);
    host::clear_hangup_for_tests();
}

TEST_F(TerminalConsole, NotATerminal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The ends of a pipe are not terminals. The second half uses a real terminal but no TERM;
    // either lack alone must give null.
    EXPECT_EQ(host::open_terminal_console(fds[0], fds[1]), nullptr);
    unsetenv("TERM");
    EXPECT_EQ(host::open_terminal_console(pty_.slave(), pty_.slave()), nullptr);
    ::close(fds[0]);
    ::close(fds[1]);
}

// In a child: opens the console, draws, then ends as told.
void run_child(int fd, void (*end)()) {
    // abort() and SIGQUIT would otherwise be able to leave a core file behind.
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    auto console = host::open_terminal_console(fd, fd);
    if (!console) _exit(99);
    Frame frame = busy_frame(2);
    // Drawn with the cursor hidden, so that showing it again has to come from the exit path.
    console->present(host::ScreenCells(frame), {5, 5, false});
    console.release(); // nobody destroys it: only the exit paths restore
    end();
    _exit(98);
}

TEST_F(TerminalConsole, ModeRestoredWhenTheProcessDies) {
    struct Case {
        const char* name;
        void (*end)();
        bool signalled;
        // The signal's number when signalled is true, otherwise the exit code.
        int status;
    };
    const Case cases[] = {
        {"abort", [] { std::abort(); }, true, SIGABRT},
        {"SIGINT", [] { raise(SIGINT); }, true, SIGINT},
        {"SIGQUIT", [] { raise(SIGQUIT); }, true, SIGQUIT},
        {"exit without closing", [] { std::exit(3); }, false, 3},
    };
    for (const Case& c : cases) {
        pid_t child;
        {
            auto collector = pty_.hold_collector();
            child = fork();
        }
        ASSERT_GE(child, 0);
        if (child == 0) run_child(pty_.slave(), c.end);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.signalled) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.status)
                << c.name << " status " << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status)
                << c.name << " status " << status;
        }
        // The mode belongs to the terminal and not to the process, so the parent can see what the
        // dead child left behind.
        EXPECT_TRUE(same_mode(pty_.mode(), original_)) << c.name;
        std::string bytes = pty_.take();
        EXPECT_NE(bytes.rfind("\x1b[?1049l"), std::string::npos)
            << c.name << ": left the alternate screen";
        EXPECT_NE(bytes.rfind("\x1b[?25h"), std::string::npos) << c.name << ": cursor shown";
    }
}

} // namespace
