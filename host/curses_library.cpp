#include "host/curses_library.h"

#include <dlfcn.h>

namespace host {
namespace {

#define POLLWICK_STRINGIFY(x) #x
#define POLLWICK_SONAME(major) "libncursesw.so." POLLWICK_STRINGIFY(major)
constexpr const char* curses_soname = POLLWICK_SONAME(NCURSES_VERSION_MAJOR);

template <typename T> bool find(void* handle, const char* name, T& slot) {
    slot = reinterpret_cast<T>(::dlsym(handle, name));
    return slot != nullptr;
}

bool find_all(void* handle, CursesLibrary& c) {
    return find(handle, "beep", c.beep) && find(handle, "clearok", c.clearok) &&
           find(handle, "curs_set", c.curs_set) && find(handle, "def_prog_mode", c.def_prog_mode) &&
           find(handle, "delscreen", c.delscreen) && find(handle, "endwin", c.endwin) &&
           find(handle, "has_colors", c.has_colors) && find(handle, "init_pair", c.init_pair) &&
           find(handle, "intrflush", c.intrflush) && find(handle, "leaveok", c.leaveok) &&
           find(handle, "mvwadd_wchnstr", c.mvwadd_wchnstr) &&
           find(handle, "mvwaddnstr", c.mvwaddnstr) && find(handle, "newterm", c.newterm) &&
           find(handle, "noecho", c.noecho) && find(handle, "nonl", c.nonl) &&
           find(handle, "raw", c.raw) && find(handle, "refresh", c.refresh) &&
           find(handle, "reset_prog_mode", c.reset_prog_mode) &&
           find(handle, "resizeterm", c.resizeterm) && find(handle, "scrollok", c.scrollok) &&
           find(handle, "set_term", c.set_term) && find(handle, "setcchar", c.setcchar) &&
           find(handle, "start_color", c.start_color) && find(handle, "tigetstr", c.tigetstr) &&
           find(handle, "wattroff", c.wattroff) && find(handle, "wattron", c.wattron) &&
           find(handle, "werase", c.werase) && find(handle, "wmove", c.wmove) &&
           find(handle, "wrefresh", c.wrefresh) && find(handle, "stdscr", c.standard_screen) &&
           find(handle, "curscr", c.current_screen) && find(handle, "LINES", c.lines) &&
           find(handle, "COLS", c.columns) && find(handle, "COLORS", c.colours) &&
           find(handle, "COLOR_PAIRS", c.colour_pairs);
}

} // namespace

bool load_curses_library(const char* name, CursesLibrary& library) {
    void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    if (find_all(handle, library)) return true; // kept: the console calls into it to the end
    library = CursesLibrary{};
    ::dlclose(handle);
    return false;
}

const CursesLibrary* curses_library() {
    static CursesLibrary library;
    static const bool loaded = load_curses_library(curses_soname, library);
    return loaded ? &library : nullptr;
}

} // namespace host
