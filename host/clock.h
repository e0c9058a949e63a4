#pragma once
// The door's source of time: time of day, today's date, a millisecond
// counter and the waits. Tests install a FakeClock and move time by hand.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace host {

using Millis = std::chrono::milliseconds;

struct LocalTime {
    int year = 1970;     // full year, e.g. 1996
    int month = 1;       // 1-12
    int day = 1;         // 1-31
    int day_of_week = 4; // 0 = Sunday
    int hour = 0;        // 0-23
    int minute = 0;
    int second = 0;
    int millisecond = 0; // 0-999, into the second
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual LocalTime now() = 0;
    // Monotonic time since the program started.
    virtual Millis since_start() = 0;
    virtual void sleep(Millis duration) = 0;
    // Returns when a watched input is readable or the limit has passed.
    virtual void wait_for_input(Millis limit) = 0;
    // Returns when fd can take more bytes or the limit has passed.
    virtual void wait_for_output(int fd, Millis limit);
};

Clock& clock();
// Installs a clock for the whole program; nullptr puts the system clock back.
void set_clock(Clock* replacement);

// A clock that only moves when told to: sleep advances it by the full
// duration at once, so minute-long waits take no real time; a wait for
// input ends early when the test's next input is due.
class FakeClock final : public Clock {
  public:
    explicit FakeClock(LocalTime start = {1996, 12, 21, 6, 12, 0, 0});
    LocalTime now() override;
    Millis since_start() override { return elapsed_; }
    void sleep(Millis duration) override {
        ++sleeps;
        advance(duration);
    }
    void wait_for_input(Millis limit) override;
    void wait_for_output(int, Millis limit) override { advance(limit); }

    // When the test's next input becomes ready (since_start), if it knows.
    using NextArrival = std::function<std::optional<Millis>()>;
    void set_next_arrival(NextArrival next) { next_arrival_ = std::move(next); }

    void advance(Millis duration) { elapsed_ += duration; }
    // Sets the time of day (and date) without moving the monotonic counter,
    // as a sysop who resets the system clock would.
    void set_time(LocalTime time);

    int sleeps = 0;      // how many times sleep was called
    int input_waits = 0; // how many times wait_for_input was called

  private:
    NextArrival next_arrival_;
    std::int64_t start_seconds_ = 0; // seconds since 1970-01-01 of the local start time
    Millis elapsed_{0};
};

// Descriptors that the system clock's wait_for_input watches: the sysop's
// keyboard and the caller's channel register themselves here. A descriptor
// is taken off before it is closed, or watched again once its number is
// given to another file.
void watch_input(int fd);
void unwatch_input(int fd);

// True when the system clock's last wait watched fd and saw nothing to read
// on it, and nobody has asked since: a look straight after the wait is that
// wait's answer, so the first one may skip its own system call. Every later
// ask is false, so a loop that looks between waits still sees what arrives.
bool quiet_at_last_wait(int fd);
// The same answer without taking it: for what may wait until the next wait
// (or the next quiet_at_last_wait) to be seen, such as a new connection.
bool still_quiet_from_last_wait(int fd);

// True when the last wait for input ended because something was ready (for
// a fake clock: because the test's next input was due), not at its limit.
bool input_at_last_wait();

// For a look that the next wait makes anyway: every watched descriptor
// counts as quiet until the system clock's next wait, whose poll then
// answers for them all (a byte already there ends it at once). Nothing for
// a fake clock. The caller must wait before anything acts on the answer.
void leave_looks_to_next_wait();
// True from leave_looks_to_next_wait until the next wait.
bool looks_left_to_next_wait();

} // namespace host
