// The key wait: the caller's bytes go out before the sysop's screen is
// painted, and it sleeps until the next watchdog has work instead of waking
// at fixed steps, every watchdog still acting at its second.
#include <string>
#include <utility>
#include <vector>

#include "door/session/wait.h"
#include "support/door_fixture.h"
#include "support/fake_comm_driver.h"

namespace door_test {
namespace {

struct Deadline {
    const char* name;
    host::LocalTime now;        // the moment of the look, milliseconds included
    std::int32_t idle_start;    // seconds since midnight
    std::int32_t logon;         // seconds since midnight
    host::Millis expected_wait; // until the next watchdog
};
void PrintTo(const Deadline& d, std::ostream* os) {
    *os << d.name;
}

class UntilNextWatchdog : public DoorSession, public ::testing::WithParamInterface<Deadline> {};

constexpr std::int32_t six = 6 * 3600;

TEST_P(UntilNextWatchdog, IsTheEarliestDeadline) {
    const Deadline& d = GetParam();
    clock.set_time(d.now);
    clock.advance(host::Millis{d.now.millisecond});
    timeonh = static_cast<std::uint16_t>(d.logon / 3600);
    timeonm = static_cast<std::uint16_t>(d.logon / 60 % 60);
    timeons = static_cast<std::uint16_t>(d.logon % 60);
    EXPECT_EQ(door::until_next_watchdog(d.idle_start), d.expected_wait);
}

INSTANTIATE_TEST_SUITE_P(
    Watchdogs, UntilNextWatchdog,
    ::testing::Values(
        // The minutes on change 60 s after logon, before the idle period ends at 61 s.
        Deadline{"MinuteOnBeforeIdle", {1996, 12, 21, 6, 6, 0, 0}, six, six, 60'000ms},
        Deadline{"IdlePeriodEnd", {1996, 12, 21, 6, 6, 0, 30}, six, six + 20, 31'000ms},
        Deadline{"PartOfASecondGone", {1996, 12, 21, 6, 6, 0, 0, 250}, six, six - 55, 4'750ms},
        Deadline{
            "IdleAcrossMidnight", {1996, 12, 21, 6, 0, 0, 20}, 86'400 - 20, 86'400 - 50, 21'000ms},
        Deadline{"Midnight", {1996, 12, 21, 6, 23, 59, 58}, 86'400 - 10, 86'400 - 59, 2'000ms},
        Deadline{"OverdueStillWaitsAMoment", {1996, 12, 21, 6, 6, 0, 5}, six - 70, six, 1'000ms}),
    CaseName());

using DeadlineWait = DoorSession;

// Three idle periods end the session at 183 s; the loop looks at the
// clock only at the deadlines: the minutes on, the end of each period.
TEST_F(DeadlineWait, IdleCallerSleepsFromDeadlineToDeadline) {
    std::vector<host::Millis> woke;
    clock.set_next_arrival([&]() -> std::optional<host::Millis> {
        woke.push_back(clock.since_start());
        return std::nullopt;
    });
    EXPECT_EQ(exit_code([] { OrbGetch(); }), 0);
    EXPECT_EQ(clock.since_start(), 184s); // the expiry at 183 s, then its one-second pause
    const std::vector<host::Millis> deadlines{0s, 60s, 61s, 120s, 122s, 180s};
    EXPECT_EQ(woke, deadlines);
}

TEST_F(DeadlineWait, TimeUsedUpEndsAtTheMinute) {
    OrbMinutesLeft = 3;
    clock.advance(400ms);
    EXPECT_EQ(exit_code([] { OrbGetch(); }), 0);
    EXPECT_EQ(clock.since_start(), 181s);
    EXPECT_EQ(clock.input_waits, 5); // at 60, 61, 120, 122 and 180 s
}

// The fake line's carrier is not watched, so the wait looks at it every
// second; a key comes in the moment it arrives.
TEST_F(DeadlineWait, RemoteLineIsLookedAtEverySecond) {
    FakeLine& line = call_in();
    line.keys.push({'k', 4'500ms});
    EXPECT_EQ(OrbGetch(), 'k');
    EXPECT_EQ(clock.since_start(), 4'500ms);
    EXPECT_EQ(clock.input_waits, 5);
}

// A line that holds the door's bytes until flushed, and a console that
// notes what the caller had been sent whenever the sysop's screen is painted.
class HeldLine final : public door::CommBackend {
  public:
    void set_baud_rate(std::int32_t) override {}
    void set_data_format(int, int, int) override {}
    void set_fifo(int) override {}
    int getch() override { return 'k'; }
    int putch(int byte) override {
        held.push_back(static_cast<char>(byte));
        return byte;
    }
    int key_pressed() override { return host::clock().since_start() >= 2s ? 1 : 0; }
    bool carrier() override { return true; }
    void set_dtr(bool) override {}
    void flush() override { sent += std::exchange(held, {}); }
    std::string held, sent;
};
using HeldDriver = testing_support::FakeCommDriver<HeldLine>;
class PaintRecorder final : public host::HeadlessConsole {
  public:
    explicit PaintRecorder(const HeldDriver& driver) : driver_(driver) {}
    void present(host::ScreenCells, host::Cursor) override {
        painted_after.push_back(driver_.line ? driver_.line->sent : "");
    }
    std::vector<std::string> painted_after;

  private:
    const HeldDriver& driver_;
};

TEST_F(DeadlineWait, CallerIsSentTheEchoBeforeTheSysopScreenIsPainted) {
    HeldDriver held{true};
    PaintRecorder recorder(held);
    door::set_comm_driver(&held);
    host::set_console(&recorder);
    OrbBaudRate = 2400;
    OrbCommOpen(1);
    OrbPuts("echo");
    EXPECT_EQ(OrbGetch(), 'k');
    ASSERT_FALSE(recorder.painted_after.empty());
    for (const std::string& sent : recorder.painted_after) EXPECT_EQ(sent, "echo");
    OrbCommClose();
    host::set_console(&console);
    door::set_comm_driver(&driver);
}

} // namespace
} // namespace door_test
