#pragma once
// The door session of tests/input with a sysop console that also records
// how the terminal was handed over and what the screen showed when the
// sysop pressed Escape.
#include <array>
#include <string>
#include <vector>

#include "door/output/status_line.h"
#include "host/keys.h"
#include "screen/video.h"
#include "support/door_fixture.h"

namespace sysop_test {

using namespace std::chrono_literals;
using door_test::Arrival;

constexpr int Escape = host::key::escape;
constexpr int AltD = host::key::alt_letter('d'), F7 = host::key::function_key(7),
              F10 = host::key::function_key(10);

constexpr const char* grey = "\x1B[0;37;40m";
constexpr const char* yellow = "\x1B[0;1;33;40m";
constexpr const char* green = "\x1B[0;1;32;40m";
constexpr const char* cyan = "\x1B[0;1;36;40m";
constexpr const char* white = "\x1B[0;1;37;40m";

// OrbClrScr with ANSI: the clear in light grey on black.
inline const std::string cleared = std::string(grey) + "\x1B[2J\x1B[H";

inline std::string at(int row, int column) {
    return "\x1B[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

inline std::string times(int count, const std::string& text) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

// The door screen of SysopSession::draw_door_screen, rows 1-23 as the
// repaint sends them.
inline std::string door_screen_repaint() {
    return yellow + std::string("Hello") + grey + std::string(75 + 21 * 80 + 78, ' ');
}

class SysopConsole final : public host::Console {
  public:
    void present(host::ScreenCells, host::Cursor) override {}
    bool key_ready() override { return keys.ready(none_); }
    int read_key() override {
        const int key = keys.take(none_);
        if (key == Escape) {
            const auto cells = screen::video_memory();
            std::copy(cells.begin(), cells.end(), at_escape.begin());
        }
        return key;
    }
    void bell() override {}
    void suspend() override { events.push_back("suspend"); }
    void resume() override { events.push_back("resume"); }
    void write_text(std::string_view text) override {
        events.push_back("text:" + std::string(text));
    }
    int input_fd() const override { return terminal_fd; }

    // Row 1-25 of the screen as it was when the last Escape was read.
    std::string row_at_escape(int row) const {
        std::string text;
        for (int column = 1; column <= 80; ++column)
            text.push_back(static_cast<char>(cell(row, column)));
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    unsigned char cell(int row, int column, int part = 0) const {
        return at_escape[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2 + part)];
    }

    door_test::ScriptedKeys keys;
    std::vector<std::string> events;
    int terminal_fd = -1;
    std::array<unsigned char, host::screen_bytes> at_escape{};

  private:
    std::string none_;
};

class SysopSession : public door_test::DoorSession {
  protected:
    void SetUp() override {
        DoorSession::SetUp();
        host::set_console(&sysop);
    }

    std::optional<host::Millis> next_arrival() override {
        return earliest(DoorSession::next_arrival(), sysop.keys.next_at());
    }

    void key(int code, host::Millis when = 0ms) { sysop.keys.push({code, when, {}}); }
    void keys(std::string_view text, host::Millis when = 0ms) {
        for (const char c : text) key(static_cast<unsigned char>(c), when);
    }

    // What the door showed before the sysop stepped in: a yellow word on
    // row 1, the status line, the cursor at (3, 5).
    void draw_door_screen() {
        const std::string word = "Hello";
        for (std::size_t i = 0; i < word.size(); ++i)
            UIFillOne(1, static_cast<int>(i) + 1, word[i], 0x0E);
        DrawStatusLine();
        UICursorMove(3, 5);
        const auto cells = screen::video_memory();
        std::copy(cells.begin(), cells.end(), before.begin());
    }

    // Every cell as draw_door_screen left it, but for the two of row 23
    // that the repaint leaves out.
    void expect_door_screen_back() const {
        const auto cells = screen::video_memory();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const std::size_t cell = i / 2;
            if (cell == 22 * 80 + 78 || cell == 22 * 80 + 79) continue;
            ASSERT_EQ(cells[i], before[i])
                << "row " << cell / 80 + 1 << " column " << cell % 80 + 1;
        }
        EXPECT_EQ(UICursorRow(), 3);
        EXPECT_EQ(UICursorColumn(), 5);
    }

    SysopConsole sysop;
    std::array<unsigned char, host::screen_bytes> before{};
};

} // namespace sysop_test
