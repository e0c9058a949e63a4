// The sysop's console on a real terminal, drawn through ncursesw. Keys are
// read from the descriptor and decoded here, not by ncurses.
#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

#include "host/clock.h"
#include "host/console.h"
#include "host/cp437.h"
#include "host/curses_library.h"
#include "host/fd.h"
#include "host/keys.h"
#include "host/signals.h"
#include "host/text.h"

namespace host {
namespace {

// Loaded before the first console is made; every call below goes through it.
const CursesLibrary* curses = nullptr;

WINDOW* standard_screen() {
    return *curses->standard_screen;
}
WINDOW* current_screen() {
    return *curses->current_screen;
}
int terminal_lines() {
    return *curses->lines;
}
int terminal_columns() {
    return *curses->columns;
}
int colours() {
    return *curses->colours;
}
int colour_pairs() {
    return *curses->colour_pairs;
}

struct ScreenDeleter {
    void operator()(SCREEN* screen) const { curses->delscreen(screen); }
};
using ScreenPtr = std::unique_ptr<SCREEN, ScreenDeleter>;

// A terminfo string without its padding marks ("$<5>"), or fallback.
std::string capability(const char* name, std::string_view fallback) {
    char* value = curses->tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return std::string(fallback);
    std::string out;
    for (const char* p = value; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* close = std::strchr(p, '>');
            if (close != nullptr) {
                p = close;
                continue;
            }
        }
        out.push_back(*p);
    }
    return out;
}

std::string with_carriage_returns(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

bool utf8_ctype() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr &&
           (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// ncursesw writes the glyphs only under a UTF-8 character type; only
// LC_CTYPE is touched, so number formatting stays as it was.
bool ensure_utf8_locale() {
    // A failed setlocale leaves the locale as it was, so each step is judged by the codeset then
    // in force: first the program's own, then the environment's, then C.UTF-8.
    if (utf8_ctype()) return true;
    std::setlocale(LC_CTYPE, "");
    if (utf8_ctype()) return true;
    std::setlocale(LC_CTYPE, "C.UTF-8");
    return utf8_ctype();
}

// The environment's text as the sysop's terminal may safely show it.
std::string printable(std::string_view text) {
    std::string shown(text);
    std::replace_if(
        shown.begin(), shown.end(),
        [](char c) { return is_control(static_cast<unsigned char>(c)); }, '?');
    return shown;
}

bool same_terminal(int a, int b) {
    struct stat sa {
    }, sb{};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

// Puts a terminal's mode back when it goes out of scope.
class ModeGuard {
  public:
    explicit ModeGuard(int fd) : fd_(fd) { saved_ = tcgetattr(fd, &mode_) == 0; }
    ~ModeGuard() { restore(); }
    ModeGuard(const ModeGuard&) = delete;
    ModeGuard& operator=(const ModeGuard&) = delete;
    void restore() const {
        if (saved_) tcsetattr(fd_, TCSANOW, &mode_);
    }
    bool saved() const { return saved_; }
    const termios& mode() const { return mode_; }

  private:
    int fd_;
    termios mode_{};
    bool saved_ = false;
};

// PC colour number (blue 1, green 2, red 4) to the curses one (red 1, blue 4).
constexpr std::array<short, 8> curses_colour = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};

class Palette {
  public:
    void start() {
        if (!curses->has_colors() || curses->start_color() == ERR) return;
        coloured_ = true;
        bright_ = colours() >= 16 && colour_pairs() > 128;
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < (bright_ ? 16 : 8); ++fg)
                curses->init_pair(pair(fg, bg),
                                  static_cast<short>(curses_colour[fg & 7] + (fg & 8)),
                                  curses_colour[static_cast<std::size_t>(bg)]);
    }

    cchar_t cell(std::uint8_t character, std::uint8_t attribute) const {
        int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
        attr_t attrs = (attribute & 0x80) ? A_BLINK : A_NORMAL;
        short colour_pair = 0;
        if (coloured_) {
            colour_pair = pair(fg, bg);
            if (!bright_ && fg >= 8) attrs |= A_BOLD;
        } else {
            if (bg != 0) attrs |= A_REVERSE;
            if (fg >= 8) attrs |= A_BOLD;
        }
        std::array<wchar_t, 2> text = {static_cast<wchar_t>(cp437_to_unicode(character)), L'\0'};
        cchar_t out{};
        curses->setcchar(&out, text.data(), attrs, colour_pair, nullptr);
        return out;
    }

  private:
    short pair(int fg, int bg) const {
        return static_cast<short>(1 + (bright_ ? fg + 16 * bg : (fg & 7) + 8 * bg));
    }

    bool coloured_ = false;
    bool bright_ = false;
};

// The frame's rows on a terminal of fewer than 25 lines: the status line
// (rows 24-25) on its last lines, and above them as many text rows as fit,
// moved only to keep the cursor's row in view. Rows and lines from 0.
class ShownRows {
  public:
    // True when the text rows shown changed.
    bool follow(int cursor_row, int lines) {
        const int shown = text_lines(lines);
        int top = top_;
        const int row = cursor_row - 1;
        if (shown > 0 && row < text_rows) {
            if (row < top) top = row;
            if (row >= top + shown) top = row - shown + 1;
        }
        top = std::clamp(top, 0, std::max(0, text_rows - shown));
        return std::exchange(top_, top) != top;
    }
    int frame_row(int line, int lines) const {
        if (lines >= screen_rows) return line;
        const int shown = text_lines(lines);
        return line < shown ? top_ + line : screen_rows - (lines - line);
    }
    // -1 when the row is not shown.
    int line_of(int row, int lines) const {
        if (lines >= screen_rows) return row;
        const int shown = text_lines(lines);
        if (row >= text_rows) {
            const int line = lines - (screen_rows - row);
            return line >= shown ? line : -1;
        }
        return row >= top_ && row < top_ + shown ? row - top_ : -1;
    }

  private:
    static int text_lines(int lines) {
        return lines >= screen_rows ? text_rows : std::max(0, lines - 2);
    }
    int top_ = 0;
};

constexpr Millis notice_time{5000};

class TerminalConsole;
TerminalConsole* live_console = nullptr;
void close_live_console();

class TerminalConsole final : public Console {
  public:
    // The guards save the modes here, before open() lets ncurses change them. One terminal on both
    // descriptors needs one guard, so the second gets -1, on which tcgetattr fails and the guard
    // does nothing.
    TerminalConsole(int in_fd, int out_fd)
        : in_fd_(in_fd), out_fd_(out_fd), out_mode_(out_fd),
          in_mode_(same_terminal(in_fd, out_fd) ? -1 : in_fd), keys_(in_fd) {}

    ~TerminalConsole() override { close(); }

    // Empty once the terminal is the door's, else what stood in the way.
    std::string open(const char* term) {
        out_file_.reset(fdopen(dup(out_fd_), "w"));
        in_file_.reset(fdopen(dup(in_fd_), "r"));
        if (!out_file_ || !in_file_ || !out_mode_.saved()) return "the terminal cannot be set up";
        screen_.reset(curses->newterm(term, out_file_.get(), in_file_.get()));
        if (!screen_) return "the terminal type " + printable(term) + " is unknown";
        curses->set_term(screen_.get());
        curses->raw();
        curses->noecho();
        curses->nonl();
        curses->intrflush(standard_screen(), FALSE);
        curses->scrollok(standard_screen(), FALSE);
        curses->leaveok(standard_screen(), FALSE);
        set_raw_input();
        palette_.start();
        clear_text_ = capability("clear", "\x1b[H\x1b[2J");
        show_cursor_ = capability("cnorm", "\x1b[?25h");
        std::string reset = capability("rmcup", "") + capability("sgr0", "\x1b[0m") + show_cursor_;
        arm_terminal_restore(out_fd_, out_mode_.mode(), reset);
        return {};
    }

    void close() {
        if (!screen_) return;
        if (!suspended_) curses->endwin();
        // The alternate screen is gone: blank the normal one as the door left its own.
        write_all(out_fd_, clear_text_ + show_cursor_);
        screen_.reset();
        out_mode_.restore();
        in_mode_.restore();
        disarm_terminal_restore();
        if (live_console == this) live_console = nullptr;
    }

    void present(ScreenCells cells, Cursor cursor) override {
        std::copy(cells.begin(), cells.end(), frame_.begin());
        cursor_ = cursor;
        have_frame_ = true;
        if (!drawing()) return;
        // An idle door presents the same frame many times a second; ncurses
        // is not asked to refresh it.
        if (!follow_resize() && !notice_over() && unchanged()) return;
        paint();
    }

    bool key_ready() override {
        // drawing() is asked first so that a resize during suspension stays pending for resume()
        // to take.
        if (drawing() && follow_resize() && have_frame_) paint();
        return keys_.key_ready();
    }

    int read_key() override {
        while (!keys_.key_ready()) {
            if (keys_.closed() || hangup_signalled()) return 0;
            if (drawing() && follow_resize() && have_frame_) paint();
            // The limit of a second bounds how long a signal that lands between the checks and the
            // wait goes unseen.
            keys_.wait_input(Millis{1000});
        }
        return keys_.take_key();
    }

    void bell() override {
        if (drawing())
            curses->beep();
        else
            write_all(out_fd_, "\a");
    }

    void suspend() override {
        if (!drawing()) return;
        suspended_ = true;
        curses->def_prog_mode();
        curses->endwin();
        write_all(out_fd_, clear_text_ + show_cursor_);
    }

    void resume() override {
        if (!screen_ || !suspended_) return;
        suspended_ = false;
        curses->reset_prog_mode();
        repaint_all();
        follow_resize();
        if (have_frame_)
            paint();
        else
            curses->refresh();
    }

    void write_text(std::string_view text) override {
        std::string out = cp437_to_utf8(text);
        // Asked at each call, since the mode differs between drawing and suspension. Either way a
        // line feed reaches the screen with a carriage return before it, from the kernel or from
        // here.
        termios mode{};
        bool terminal_ends_lines =
            tcgetattr(out_fd_, &mode) == 0 && (mode.c_oflag & OPOST) && (mode.c_oflag & ONLCR);
        if (!terminal_ends_lines) out = with_carriage_returns(out);
        write_all(out_fd_, out);
        if (drawing()) repaint_all(); // ncurses no longer knows what is shown
    }

    int input_fd() const override { return in_fd_; }

  private:
    // Once closed (by an exit hook, say), the console draws nothing more.
    bool drawing() const { return screen_ && !suspended_; }

    // Keys arrive as the bytes typed: eight bits, no flow control, no
    // translation, no signals. The output side stays as ncurses set it.
    void set_raw_input() {
        for (int fd : {out_fd_, in_fd_}) {
            termios mode{};
            if (tcgetattr(fd, &mode) != 0) continue;
            mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR |
                                                   IGNCR | ICRNL | IXON | IXOFF);
            mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
            mode.c_cflag = (mode.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
            mode.c_cc[VMIN] = 1;
            mode.c_cc[VTIME] = 0;
            tcsetattr(fd, TCSANOW, &mode);
        }
        curses->def_prog_mode();
    }

    // A pending SIGWINCH: take the new size and repaint all on the next paint.
    bool follow_resize() {
        if (!take_resize()) return false;
        winsize size{};
        if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
            curses->resizeterm(size.ws_row, size.ws_col);
        repaint_all();
        return true;
    }

    void repaint_all() {
        shown_valid_ = false;
        curses->clearok(current_screen(), TRUE);
    }

    bool unchanged() const {
        return shown_valid_ && frame_ == shown_ && cursor_.row == painted_cursor_.row &&
               cursor_.column == painted_cursor_.column &&
               cursor_.visible == painted_cursor_.visible;
    }

    void paint() {
        if (rows_.follow(cursor_.row, terminal_lines())) shown_valid_ = false;
        if (!shown_valid_) curses->werase(standard_screen());
        const int columns = std::min(screen_columns, terminal_columns());
        for (int line = 0; line < std::min(screen_rows, terminal_lines()); ++line)
            paint_row(line, rows_.frame_row(line, terminal_lines()), columns);
        tell_once_if_small();
        shown_ = frame_;
        shown_valid_ = true;
        painted_cursor_ = cursor_;
        place_cursor();
        curses->wrefresh(standard_screen());
    }

    // Hands ncurses the runs of cells of a frame row (from 0) that changed
    // since the last paint, for the terminal's line (from 0).
    void paint_row(int line, int row, int columns) {
        std::array<cchar_t, screen_columns> run{};
        int column = 0;
        while (column < columns) {
            if (!changed(row, column)) {
                ++column;
                continue;
            }
            int start = column, length = 0;
            for (; column < columns && changed(row, column); ++column, ++length) {
                std::size_t at = offset(row, column);
                run[static_cast<std::size_t>(length)] = palette_.cell(frame_[at], frame_[at + 1]);
            }
            curses->mvwadd_wchnstr(standard_screen(), line, start, run.data(), length);
        }
    }

    // Once per console, on the top line for a few seconds: the terminal
    // cannot show the door's screen as it is.
    void tell_once_if_small() {
        const bool fits = terminal_lines() >= screen_rows && terminal_columns() >= screen_columns;
        // Grown back meanwhile: the notice would be false, and the resize
        // repaints every row.
        if (fits) notice_until_.reset();
        if (notice_until_ && clock().since_start() < *notice_until_) {
            char text[96];
            std::snprintf(text, sizeof text,
                          " This terminal is %dx%d, smaller than 80x25: the text follows the "
                          "cursor. ",
                          terminal_columns(), terminal_lines());
            curses->wattron(standard_screen(), A_REVERSE);
            curses->mvwaddnstr(standard_screen(), 0, 0, text, terminal_columns());
            curses->wattroff(standard_screen(), A_REVERSE);
            shown_valid_ = false; // the line under it is painted again next time
            return;
        }
        if (told_small_ || fits) return;
        told_small_ = true;
        notice_until_ = clock().since_start() + notice_time;
        tell_once_if_small();
    }

    bool notice_over() {
        if (!notice_until_ || clock().since_start() < *notice_until_) return false;
        notice_until_.reset();
        repaint_all();
        return true;
    }

    // row and column from 0, as curses counts.
    static std::size_t offset(int row, int column) {
        return cell_offset(Row{row + 1}, Column{column + 1});
    }

    bool changed(int row, int column) const {
        std::size_t at = offset(row, column);
        return !shown_valid_ || frame_[at] != shown_[at] || frame_[at + 1] != shown_[at + 1];
    }

    void place_cursor() {
        int row = rows_.line_of(cursor_.row - 1, terminal_lines()), column = cursor_.column - 1;
        bool inside = row >= 0 && row < std::min(screen_rows, terminal_lines()) && column >= 0 &&
                      column < std::min(screen_columns, terminal_columns());
        int visibility = cursor_.visible && inside ? 1 : 0;
        if (visibility != cursor_visibility_ && curses->curs_set(visibility) != ERR)
            cursor_visibility_ = visibility;
        curses->wmove(standard_screen(), inside ? row : 0, inside ? column : 0);
    }

    Cursor painted_cursor_;
    int in_fd_, out_fd_;
    ModeGuard out_mode_;
    ModeGuard in_mode_;
    KeyReader keys_;
    FilePtr out_file_, in_file_;
    ScreenPtr screen_;
    Palette palette_;
    std::string clear_text_, show_cursor_;
    std::array<std::uint8_t, screen_bytes> frame_{}, shown_{};
    Cursor cursor_;
    ShownRows rows_;
    bool told_small_ = false;
    std::optional<Millis> notice_until_;
    bool have_frame_ = false, shown_valid_ = false, suspended_ = false;
    int cursor_visibility_ = -1;
};

void close_live_console() {
    if (live_console != nullptr) live_console->close();
}

} // namespace

std::unique_ptr<Console> open_terminal_console(int in_fd, int out_fd) {
    if (!isatty(in_fd) || !isatty(out_fd)) return nullptr;
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return nullptr;
    if (!ensure_utf8_locale()) return nullptr;
    std::string problem;
    curses = curses_library(&problem);
    if (curses == nullptr) {
        // The sysop would otherwise wonder where the screen went.
        write_all(out_fd, "Pollwick runs without the sysop's screen: " + problem + "\r\n");
        return nullptr;
    }
    // Ours before newterm, so ncurses keeps its own SIGINT, SIGTERM and SIGWINCH handlers out.
    install_signal_handlers();
    install_resize_handler();
    auto console = std::make_unique<TerminalConsole>(in_fd, out_fd);
    problem = console->open(term);
    if (!problem.empty()) {
        write_all(out_fd, "Pollwick runs without the sysop's screen: " + problem + "\r\n");
        return nullptr;
    }
    // An exit that skips the owner's destructor still gets the terminal back.
    static bool exit_hook = false;
    if (!exit_hook) exit_hook = std::atexit(close_live_console) == 0;
    live_console = console.get();
    return console;
}

} // namespace host
