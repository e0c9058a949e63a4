#pragma once
// ncursesw, loaded when the door first opens a terminal for the sysop: a
// headless session, the usual one under a BBS, never maps it, and its start
// is that much shorter. The members are the calls and variables the
// terminal console uses, typed from the library's own header.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <ncursesw/curses.h>

#include <string>

namespace host {

struct CursesLibrary {
    decltype(&::beep) beep = nullptr;
    decltype(&::clearok) clearok = nullptr;
    decltype(&::curs_set) curs_set = nullptr;
    decltype(&::def_prog_mode) def_prog_mode = nullptr;
    decltype(&::delscreen) delscreen = nullptr;
    decltype(&::endwin) endwin = nullptr;
    decltype(&::has_colors) has_colors = nullptr;
    decltype(&::init_pair) init_pair = nullptr;
    decltype(&::intrflush) intrflush = nullptr;
    decltype(&::leaveok) leaveok = nullptr;
    decltype(&::mvwadd_wchnstr) mvwadd_wchnstr = nullptr;
    decltype(&::mvwaddnstr) mvwaddnstr = nullptr;
    decltype(&::newterm) newterm = nullptr;
    decltype(&::noecho) noecho = nullptr;
    decltype(&::nonl) nonl = nullptr;
    decltype(&::raw) raw = nullptr;
    decltype(&::refresh) refresh = nullptr;
    decltype(&::reset_prog_mode) reset_prog_mode = nullptr;
    decltype(&::resizeterm) resizeterm = nullptr;
    decltype(&::scrollok) scrollok = nullptr;
    decltype(&::set_term) set_term = nullptr;
    decltype(&::setcchar) setcchar = nullptr;
    decltype(&::start_color) start_color = nullptr;
    decltype(&::tigetstr) tigetstr = nullptr;
    decltype(&::wattroff) wattroff = nullptr;
    decltype(&::wattron) wattron = nullptr;
    decltype(&::werase) werase = nullptr;
    decltype(&::wmove) wmove = nullptr;
    decltype(&::wrefresh) wrefresh = nullptr;
    // The library's variables: stdscr, curscr, LINES, COLS, COLORS, COLOR_PAIRS.
    WINDOW** standard_screen = nullptr;
    WINDOW** current_screen = nullptr;
    int* lines = nullptr;
    int* columns = nullptr;
    int* colours = nullptr;
    int* colour_pairs = nullptr;
};

// The library of the ABI the door was built against, loaded on the first
// call; nullptr when it, or a name in it, is missing, and problem (when
// given) says why.
const CursesLibrary* curses_library(std::string* problem = nullptr);

// Fills library from the shared library of that name, which stays loaded
// once every name is found; false, nothing kept and problem told why,
// otherwise.
bool load_curses_library(const char* name, CursesLibrary& library, std::string* problem = nullptr);

} // namespace host
