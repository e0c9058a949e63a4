#pragma once
// A local door session for the booth benchmarks that go through the
// screens: keys typed ahead, and the moment the door took each one.
#include <chrono>
#include <deque>
#include <string_view>
#include <vector>

#include "door/output/emulator.h"
#include "host/clock.h"
#include "host/console.h"
#include "support/local_caller.h"

namespace bench {

using Clock = std::chrono::steady_clock;

class TimedConsole final : public host::Console {
  public:
    void present(host::ScreenCells, host::Cursor) override {}
    bool key_ready() override { return !keys.empty(); }
    int read_key() override {
        taken.push_back(Clock::now());
        const int key = keys.front();
        keys.pop_front();
        return key;
    }
    void bell() override {}
    void suspend() override {}
    void resume() override {}
    void write_text(std::string_view) override {}
    int input_fd() const override { return -1; }

    void type(std::string_view text) { keys.insert(keys.end(), text.begin(), text.end()); }

    std::deque<int> keys;
    std::vector<Clock::time_point> taken;
};

// Night Owl at the sysop's console, drawn by the door's emulator.
inline void local_session(TimedConsole& console) {
    host::set_console(&console);
    testing_support::log_on_night_owl(host::clock().now());
    door::reset_emulator();
}

inline double ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace bench
