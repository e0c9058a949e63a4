#pragma once
// The screen tests' start: colour mode 3, a blank screen in light grey on
// black, the cursor at (1, 1) shaped 6-7, and the BIOS cursor lines unset.
#include <gtest/gtest.h>

#include "screen/teletype.h"
#include "screen/video.h"
#include "support/door_state.h"

namespace screen_test {

class BlankScreen : public ::testing::Test {
    testing_support::SavedDoorState saved_state_; // first, so it goes after TearDown

  protected:
    void SetUp() override {
        screen::set_video_mode(3);
        UIFill(1, 1, 25, 80, ' ', 7);
        UICursorMove(1, 1);
        UICursorSet(6, 7);
        cursor_start_line = cursor_end_line = -1;
    }
};

} // namespace screen_test
