#pragma once
// The output and emulator tests' session: fake hosts, no status line drawn,
// an ANSI caller, and a blank text area under status rows marked with '=',
// so that a stray write there shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "door/orb.h"
#include "door/output/emulator.h"
#include "host/clock.h"
#include "host/console.h"
#include "screen/teletype.h"
#include "screen/video.h"
#include "support/door_state.h"

namespace output_test {

constexpr unsigned char status_mark = '=';

// All that output leaves behind: the cells, the cursor, the colours and the bells rung.
struct ScreenState {
    std::vector<std::uint8_t> cells;
    int row, column, fore, back, bells;
    bool operator==(const ScreenState&) const = default;
};

template <class Base = ::testing::Test> class LocalScreen : public Base {
    testing_support::SavedDoorState saved_state_; // first, so it goes after TearDown

  protected:
    void SetUp() override {
        host::set_clock(&clock_);
        host::set_console(&console_);
        statusline = 0;
        OrbAnsiColor = 1;
        OrbBaudRate = 0;
    }

    // A blank text area, marked status rows, and the emulator at its start.
    void reset_screen() {
        UIFill(1, 1, 25, 80, ' ', 7);
        UIFill(24, 1, 25, 80, status_mark, 0x70);
        UICursorMove(1, 1);
        UIFore = 7;
        UIBack = 0;
        door::reset_emulator();
    }

    ScreenState screen_state() {
        auto memory = screen::video_memory();
        return {{memory.begin(), memory.end()},
                UICursorRow(),
                UICursorColumn(),
                UIFore,
                UIBack,
                console_.bells};
    }

    host::FakeClock clock_;
    host::FakeConsole console_;
};

} // namespace output_test
