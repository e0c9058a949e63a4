#pragma once
// A door session on fake hosts: a hand-moved clock, a sysop keyboard and a
// caller's line whose keys arrive at given times or after given output,
// and program ends caught as exceptions carrying the exit code.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/comm/backend.h"
#include "door/comm/comm.h"
#include "door/orb.h"
#include "door/session/session.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/signals.h"
#include "screen/teletype.h"
#include "support/case_name.h"
#include "support/door_state.h"
#include "support/fake_comm_driver.h"
#include "tasker/slice.h"

namespace door_test {

using namespace std::chrono_literals;

// A key that arrives at a time, and on the line only after the caller has
// been sent the given text.
struct Arrival {
    Arrival(int key_code, host::Millis when = host::Millis{0}, std::string after = {})
        : key(key_code), at(when), after_text(std::move(after)) {}
    int key;
    host::Millis at;
    std::string after_text;
};

using testing_support::CaseName;
using testing_support::PrintTo;

class ScriptedKeys {
  public:
    void push(Arrival arrival) { script_.push_back(std::move(arrival)); }
    bool ready(const std::string& sent) {
        if (script_.empty() || host::clock().since_start() < script_.front().at) return false;
        const std::string& text = script_.front().after_text;
        if (text.empty()) return true;
        std::size_t found = sent.find(text, seen_);
        if (found == std::string::npos) return false;
        seen_ = found + text.size();
        script_.front().after_text.clear();
        return true;
    }
    int take(const std::string& sent) {
        if (!ready(sent)) return 0;
        int key = script_.front().key;
        script_.pop_front();
        return key;
    }
    bool empty() const { return script_.empty(); }
    // When the next key's time comes (it may still wait for its text).
    std::optional<host::Millis> next_at() const {
        if (script_.empty()) return std::nullopt;
        return script_.front().at;
    }

  private:
    std::deque<Arrival> script_;
    std::size_t seen_ = 0;
};

// A headless console whose keys come from a script.
class ScriptedConsole final : public host::HeadlessConsole {
  public:
    bool key_ready() override { return keys.ready(none_); }
    int read_key() override { return keys.take(none_); }

    ScriptedKeys keys;

  private:
    std::string none_;
};

class FakeLine final : public door::CommBackend {
  public:
    void set_baud_rate(std::int32_t) override {}
    void set_data_format(int, int, int) override {}
    void set_fifo(int) override {}
    int getch() override { return keys.take(sent); }
    int putch(int byte) override {
        sent.push_back(static_cast<char>(byte & 0xFF));
        return byte;
    }
    int key_pressed() override { return keys.ready(sent) ? 1 : 0; }
    bool carrier() override {
        ++carrier_queries;
        if (drop_carrier_at && host::clock().since_start() >= *drop_carrier_at) has_carrier = false;
        return has_carrier;
    }
    void set_dtr(bool raise) override {
        dtr.push_back(raise);
        if (!raise && hangs_up_on_dtr_drop) has_carrier = false;
    }

    ScriptedKeys keys;
    std::string sent;
    bool has_carrier = true;
    int carrier_queries = 0;
    std::optional<host::Millis> drop_carrier_at;
    std::vector<bool> dtr;
    bool hangs_up_on_dtr_drop = false;
};

// Hands out the one FakeLine the test looks at.
using FakeDriver = testing_support::FakeCommDriver<FakeLine>;

class DoorSession : public ::testing::Test {
    testing_support::SavedDoorState saved_state_; // first, so it goes after TearDown

  protected:
    void SetUp() override {
        host::set_clock(&clock);
        clock.set_next_arrival([this] { return next_arrival(); });
        host::set_console(&console);
        door::set_comm_driver(&driver);
        testing_support::end_by_throwing();
        tasker_type = tasker::linux_host;
        OrbBaudRate = 0;
        OrbFOSSIL = 0;
        OrbAnsiColor = 1;
        OrbMinutesLeft = 60;
        OrbSecurityLevel = 10;
        statusline = 1;
        help = 0;
        chat = 0;
        std::strcpy(OrbUserName, "Ada Lovelace");
        std::strcpy(OrbDoorName, "Pollwick");
        log_on_now();
        UIFill(1, 1, 25, 80, ' ', 7);
        UICursorMove(1, 1);
        OrbSetColor(7, 0);
    }

    void TearDown() override { OrbCommClose(); }

    void log_on_now() {
        host::LocalTime now = clock.now();
        timeonh = static_cast<std::uint16_t>(now.hour);
        timeonm = static_cast<std::uint16_t>(now.minute);
        timeons = static_cast<std::uint16_t>(now.second);
    }

    // A remote session on the fake line; returns the line.
    FakeLine& call_in(std::int32_t rate = 2400) {
        OrbBaudRate = rate;
        OrbCommOpen(1);
        return *driver.line;
    }

    void local_key(int key, host::Millis at = 0ms) { console.keys.push({key, at, {}}); }

    // The earliest moment a scripted key or carrier drop is due: the fake
    // clock's waits for input end there, as a real poll would.
    virtual std::optional<host::Millis> next_arrival() {
        std::optional<host::Millis> next = console.keys.next_at();
        if (driver.line && port_open) {
            next = earliest(next, driver.line->keys.next_at());
            if (driver.line->has_carrier) next = earliest(next, driver.line->drop_carrier_at);
        }
        return next;
    }
    static std::optional<host::Millis> earliest(std::optional<host::Millis> a,
                                                std::optional<host::Millis> b) {
        if (!a) return b;
        if (!b) return a;
        return std::min(*a, *b);
    }

    // The exit code the action ended the program with, or -1 if it returned.
    static int exit_code(const std::function<void()>& action) {
        try {
            action();
        } catch (const testing_support::ProgramEnded& ended) {
            return ended.code;
        }
        return -1;
    }

    host::FakeClock clock{{1996, 12, 21, 6, 12, 0, 0}};
    ScriptedConsole console;
    FakeDriver driver;
};

} // namespace door_test
