#pragma once
// A local door session for the booth benchmarks that go through the
// screens: keys typed ahead, and the moment the door took each one.
#include <chrono>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

#include "app/booths.h"
#include "app/features.h"
#include "door/emulator.h"
#include "door/orb.h"
#include "door/session.h"
#include "host/clock.h"
#include "host/console.h"
#include "tasker/slice.h"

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
    tasker_type = tasker::linux_host;
    OrbBaudRate = 0;
    OrbAnsiColor = 1;
    OrbMinutesLeft = 60;
    statusline = 0;
    std::strcpy(OrbUserName, "Night Owl");
    const host::LocalTime now = host::clock().now();
    timeonh = static_cast<std::uint16_t>(now.hour);
    timeonm = static_cast<std::uint16_t>(now.minute);
    timeons = static_cast<std::uint16_t>(now.second);
    date = {21, 12, 1996, 6};
    features::current = {};
    door::reset_emulator();
}

inline double ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace bench
