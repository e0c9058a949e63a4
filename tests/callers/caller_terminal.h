#pragma once
// A caller's terminal emulated by libvterm, in UTF-8 or in a single-byte
// character set (how a code page 437 terminal counts columns): bytes from the
// door go in, the rows, the cursor and the terminal's own replies come out.
#include <memory>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace callers_test {

class CallerTerminal {
  public:
    explicit CallerTerminal(bool utf8, int rows = 25, int columns = 80);
    ~CallerTerminal();
    CallerTerminal(const CallerTerminal&) = delete;
    CallerTerminal& operator=(const CallerTerminal&) = delete;

    // Black on white by default, as xterm and many phone apps start.
    void use_light_default_colours();

    void receive(std::string_view bytes);
    // What the terminal sent back (cursor position reports), taken.
    std::string take_replies();
    // Row from 1, as UTF-8, trailing blanks removed.
    std::string row(int row) const;
    int cursor_row() const;    // from 1
    int cursor_column() const; // from 1
    // A cell's colour as a palette index 0-15, or -1 for the terminal's default.
    int background(int row, int column) const;
    int foreground(int row, int column) const;

  private:
    struct Deleter {
        void operator()(VTerm* vt) const;
    };
    static void on_output(const char* bytes, std::size_t length, void* self);

    std::unique_ptr<VTerm, Deleter> vt_;
    VTermScreen* screen_ = nullptr;
    std::string replies_;
    int columns_;
};

} // namespace callers_test
