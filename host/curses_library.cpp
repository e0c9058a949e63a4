/*
 * Looks up the ncurses functions and variables by name at run time and hands out one shared table
 * of pointers to them. A load is all or nothing: one missing name empties the table again.
 */
#include "host/curses_library.h"

#include "host/shared_library.h"

namespace host {
namespace {

#define POLLWICK_STRINGIFY(x) #x
// Needs the second macro so that its argument expands before # quotes it: major version 6 gives
// "libncursesw.so.6", not the macro's name.
#define POLLWICK_SONAME(major) "libncursesw.so." POLLWICK_STRINGIFY(major)
constexpr const char* curses_soname = POLLWICK_SONAME(NCURSES_VERSION_MAJOR);

// Stops at the first name not found. A member added to CursesLibrary needs a lookup here too, or
// it stays null after a successful load.
bool find_all(SharedLibrary& shared, CursesLibrary& c) {
    auto find = [&shared](const char* name, auto& slot) { return shared.find(name, slot); };
    return find("beep", c.beep) && find("clearok", c.clearok) && find("curs_set", c.curs_set) &&
           find("def_prog_mode", c.def_prog_mode) && find("delscreen", c.delscreen) &&
           find("endwin", c.endwin) && find("has_colors", c.has_colors) &&
           find("init_pair", c.init_pair) && find("intrflush", c.intrflush) &&
           find("leaveok", c.leaveok) && find("mvwadd_wchnstr", c.mvwadd_wchnstr) &&
           find("mvwaddnstr", c.mvwaddnstr) && find("newterm", c.newterm) &&
           find("noecho", c.noecho) && find("nonl", c.nonl) && find("raw", c.raw) &&
           find("refresh", c.refresh) && find("reset_prog_mode", c.reset_prog_mode) &&
           find("resizeterm", c.resizeterm) && find("scrollok", c.scrollok) &&
           find("set_term", c.set_term) && find("setcchar", c.setcchar) &&
           find("start_color", c.start_color) && find("tigetstr", c.tigetstr) &&
           find("wattroff", c.wattroff) && find("wattron", c.wattron) && find("werase", c.werase) &&
           find("wmove", c.wmove) && find("wrefresh", c.wrefresh) &&
           find("stdscr", c.standard_screen) && find("curscr", c.current_screen) &&
           find("LINES", c.lines) && find("COLS", c.columns) && find("COLORS", c.colours) &&
           find("COLOR_PAIRS", c.colour_pairs);
}

} // namespace

bool load_curses_library(const char* name, CursesLibrary& library, std::string* problem) {
    SharedLibrary shared(name);
    if (!shared || !find_all(shared, library)) {
        // Names found before the miss have already filled their slots; clear them so no pointer
        // outlasts the failed load.
        library = CursesLibrary{};
        if (problem != nullptr) *problem = shared.problem();
        return false;
    }
    shared.keep(); // the console calls into it to the end
    return true;
}

const CursesLibrary* curses_library(std::string* problem) {
    // Initialised in this order on the first call: loaded comes last because its initialiser fills
    // the other two. A failure is remembered as well, so later calls get the same reason without a
    // retry.
    static CursesLibrary library;
    static std::string why;
    static const bool loaded = load_curses_library(curses_soname, library, &why);
    if (!loaded && problem != nullptr) *problem = why;
    return loaded ? &library : nullptr;
}

} // namespace host
