#pragma once
// A serial device without hardware, for the direct back-end: the remote's
// bytes wait until the test plays the receive interrupt (door::uart::handler),
// the modem lines and the transmitter's room are set by hand, and time
// moves on a fake clock that can run scripted events.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "door/comm/backend.h"
#include "door/comm/comm.h"
#include "door/comm/uart.h"
#include "door/orb.h"
#include "host/clock.h"
#include "host/serial.h"
#include "support/door_state.h"
#include "support/fake_comm_driver.h"

namespace serial_test {

using namespace std::chrono_literals;

// What the device saw and what the far end does; outlives the device.
struct LineState {
    std::string incoming; // from the remote, not yet read
    std::string sent;     // to the remote
    bool cts = true;
    bool dcd = true;
    bool gone = false;  // hung up: reads, writes and status fail
    int room = 1 << 30; // bytes the transmitter still takes
    bool dtr = false;
    bool rts = false;
    std::vector<std::string> registers; // "divisor 12", "lcr 03", "fcr c1" in order
    bool destroyed = false;
};

class FakeDevice final : public host::SerialDevice {
  public:
    explicit FakeDevice(LineState& state) : state_(state) {}
    ~FakeDevice() override { state_.destroyed = true; }

    // The receive thread parks here; the test plays its interrupts itself.
    bool wait_readable() override {
        std::unique_lock lock(mutex_);
        woken_.wait(lock, [this] { return stopped_; });
        return false;
    }
    void stop_waiting() override {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        woken_.notify_all();
    }

    std::ptrdiff_t read(std::span<unsigned char> into) override {
        if (state_.gone) return -1;
        const std::size_t n = std::min(into.size(), state_.incoming.size());
        std::copy_n(state_.incoming.begin(), n, into.begin());
        state_.incoming.erase(0, n);
        return static_cast<std::ptrdiff_t>(n);
    }
    std::ptrdiff_t write(std::span<const unsigned char> bytes) override {
        if (state_.gone) return -1;
        const std::size_t n = std::min(bytes.size(), static_cast<std::size_t>(state_.room));
        state_.sent.append(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        state_.room -= static_cast<int>(n);
        return static_cast<std::ptrdiff_t>(n);
    }
    std::optional<host::ModemStatus> modem_status() override {
        if (state_.gone) return std::nullopt;
        return host::ModemStatus{state_.cts, state_.dcd};
    }
    void raise(unsigned lines) override { change(lines, true); }
    void lower(unsigned lines) override { change(lines, false); }
    void set_divisor(std::uint16_t divisor) override {
        state_.registers.push_back("divisor " + std::to_string(divisor));
    }
    void set_line_control(std::uint8_t lcr) override { log("lcr", lcr); }
    void set_fifo_control(std::uint8_t fcr) override { log("fcr", fcr); }

  private:
    void change(unsigned lines, bool up) {
        if (lines & host::line_dtr) state_.dtr = up;
        if (lines & host::line_rts) state_.rts = up;
    }
    void log(const char* name, std::uint8_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "%s %02x", name, value);
        state_.registers.emplace_back(text);
    }

    LineState& state_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool stopped_ = false;
};

// A FakeClock whose sleeps run the events that have fallen due.
class EventClock final : public host::Clock {
  public:
    host::LocalTime now() override { return fake.now(); }
    host::Millis since_start() override { return fake.since_start(); }
    void sleep(host::Millis duration) override {
        fake.sleep(duration);
        run_due();
    }
    void wait_for_input(host::Millis limit) override {
        fake.wait_for_input(limit);
        run_due();
    }
    void at(host::Millis when, std::function<void()> action) {
        events_.emplace(when, std::move(action));
    }

    host::FakeClock fake;

  private:
    void run_due() {
        while (!events_.empty() && events_.begin()->first <= fake.since_start()) {
            auto action = std::move(events_.begin()->second);
            events_.erase(events_.begin());
            action();
        }
    }
    std::multimap<host::Millis, std::function<void()>> events_;
};

// A remote session on a fake line through the comm operations.
class DirectLine : public ::testing::Test {
    testing_support::SavedDoorState saved_state_; // first, so it goes after TearDown

  protected:
    void SetUp() override {
        host::set_clock(&clock);
        door::set_comm_driver(&driver);
        OrbBaudRate = 9600;
        OrbFOSSIL = 0;
        OrbNonStandardIRQ = 0;
        door::uart::tx_rts = 1;
        door::uart::tx_xon = 1;
        OrbCommOpen(1);
        ASSERT_EQ(port_open, 1);
    }
    void TearDown() override {
        OrbCommClose();
        door::uart::tx_rts = 1;
        door::uart::tx_xon = 1;
    }

    // The remote sends bytes; the receive interrupt takes them.
    void remote_sends(std::string_view bytes) {
        line.incoming.append(bytes);
        door::uart::handler();
    }
    // Everything the ring holds, taken the way the main line takes it.
    static std::string take_all() {
        std::string taken;
        for (int byte; (byte = OrbCommGetch8250()) != -1;) taken.push_back(static_cast<char>(byte));
        return taken;
    }

    EventClock clock;
    LineState line;
    testing_support::FakeCommDriver<> driver{false, [this](int port) {
                                                 return door::open_direct_line(
                                                     port, std::make_unique<FakeDevice>(line));
                                             }};
};

} // namespace serial_test
