// A watcher that attaches to a headless session after a megabyte of output
// sees, in its first frame, the screen that drawing every byte one at a
// time leaves: the block path's shortcuts show nowhere.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "door/orb.h"
#include "door/output/emulator.h"
#include "door/output/output.h"
#include "door/output/status_line.h"
#include "door/session/wait.h"
#include "door/watch/protocol.h"
#include "door/watch/session_console.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/unixsock.h"
#include "screen/teletype.h"
#include "support/door_state.h"
#include "support/scratch.h"

namespace {

using door::watch::Message;
using door::watch::Reader;
using door::watch::Type;

// Mostly coloured lines that scroll, now and then a jump into the screen,
// a clear, a saved cursor or a bell, as menus and ANSI art mix them.
std::string megabyte_of_output() {
    std::mt19937 random(1996);
    auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    std::string text;
    // The last hundred lines only scroll, as a long screen's end does.
    for (std::size_t lines = 0; text.size() < 1'000'000 || lines < 100;) {
        const int what = text.size() < 990'000 ? pick(0, 199) : 199;
        lines = what < 4 ? 0 : lines + 1;
        if (what == 0) {
            text += "\x1B[" + std::to_string(pick(1, 23)) + ";" + std::to_string(pick(1, 80)) + "H";
        } else if (what == 1) {
            text += pick(0, 1) ? "\x1B[2J" : "\f";
        } else if (what == 2) {
            text += pick(0, 1) ? "\x1B[s" : "\x1B[u";
        } else if (what == 3) {
            text += "\a\b\t";
        } else {
            text += "\x1B[" + std::to_string(pick(0, 1)) + ";" + std::to_string(30 + pick(0, 7)) +
                    ";" + std::to_string(40 + pick(0, 7)) + "m";
            const int width = pick(0, 9) ? pick(0, 79) : pick(80, 170); // a few wrap
            for (int c = 0; c < width; ++c) {
                const int ch = pick(32, 255);
                text.push_back(static_cast<char>(ch == 127 ? '~' : ch)); // DEL backs up
            }
            text += "\n";
        }
    }
    return text;
}

class AttachAfterOutput : public testing::Test {
  protected:
    void SetUp() override {
        host::set_clock(&clock);
        host::set_console(&headless);
        OrbBaudRate = 0;
        OrbAnsiColor = 1;
        statusline = 1;
        OrbNode = 4;
    }

    static void start_screen() {
        UIFill(1, 1, 25, 80, ' ', 7);
        UICursorMove(1, 1);
        UIFore = 7;
        UIBack = 0;
        door::reset_emulator();
        DrawStatusLine();
    }

    testing_support::SavedDoorState saved;
    testing_support::ScratchDirectory dir;
    host::FakeClock clock;
    host::HeadlessConsole headless;
};

TEST_F(AttachAfterOutput, FirstFrameIsTheScreenOfEveryByteDrawn) {
    const std::string text = megabyte_of_output();

    start_screen();
    for (const char ch : text) LocalPutch(static_cast<unsigned char>(ch));
    const auto memory = screen::video_memory();
    const door::watch::Cells expected_cells = [&] {
        door::watch::Cells cells{};
        std::copy(memory.begin(), memory.end(), cells.begin());
        return cells;
    }();
    const host::Cursor expected_cursor = screen::cursor();

    start_screen();
    door::watch::start_watch_point(dir.path(), "socket");
    // In large blocks, as a screen file is shown.
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t n = std::min<std::size_t>(rest.size(), 64 * 1024);
        door::put_text({reinterpret_cast<const std::uint8_t*>(rest.data()), n});
        rest.remove_prefix(n);
    }
    door::before_wait(); // as the door does before it waits for the next key

    const std::string path = dir.path() + "/node4-" + std::to_string(::getpid()) + ".sock";
    host::Fd watcher = host::connect_unix(path);
    ASSERT_TRUE(watcher);
    ASSERT_TRUE(host::write_all(watcher.get(), door::watch::encode_hello(door::watch::wish_watch)));
    OrbKeyPressed(); // the door's next look at its keys serves the socket

    Reader reader(door::watch::watcher_rules());
    std::array<std::uint8_t, 16384> bytes{};
    for (ssize_t got; (got = host::receive_some(watcher.get(), bytes)) > 0;)
        reader.push(std::span(bytes).first(static_cast<std::size_t>(got)));
    Message message;
    std::vector<Message> messages;
    while (reader.next(message) == Reader::Status::message) messages.push_back(message);
    door::watch::stop_watch_point();

    ASSERT_EQ(messages.size(), 3u);
    ASSERT_EQ(messages[2].type, Type::frame);
    door::watch::Cells cells{};
    host::Cursor cursor;
    ASSERT_TRUE(door::watch::apply_frame(messages[2].payload, cells, cursor));
    EXPECT_TRUE(cells == expected_cells);
    EXPECT_EQ(cursor.row, expected_cursor.row);
    EXPECT_EQ(cursor.column, expected_cursor.column);
    EXPECT_EQ(cursor.visible, expected_cursor.visible);
}

} // namespace
