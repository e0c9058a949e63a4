#include "host/clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/wait.h>
#include <unistd.h>

#include "host/fd.h"

namespace {

using host::FakeClock;
using host::LocalTime;
using host::Millis;

TEST(FakeClock, AdvancesTimeOfDayAcrossMidnightAndMonths) {
    FakeClock clock(LocalTime{1996, 12, 31, 2, 23, 59, 30});
    // From 23:59:30 this stops one millisecond short of midnight; the next millisecond carries
    // through second, minute, hour, day, month and year, and the weekday goes from 2 to 3.
    clock.advance(Millis{29'999});
    LocalTime t = clock.now();
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.second, 59);
    clock.advance(Millis{1});
    t = clock.now();
    EXPECT_EQ(t.year, 1997);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.day_of_week, 3);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(clock.since_start(), Millis{30'000});
}

TEST(FakeClock, WaitsAndSleepsMoveTimeWithoutTakingIt) {
    FakeClock clock;
    clock.sleep(Millis{183'000});
    clock.wait_for_input(Millis{20});
    EXPECT_EQ(clock.since_start(), Millis{183'020});
    // The input wait adds its 20 ms to the time but does not count as a sleep.
    EXPECT_EQ(clock.sleeps, 1);
}

// A wait tells whether input ended it or its limit did.
TEST(FakeClock, WaitEndsEarlyWhenInputIsDue) {
    FakeClock clock;
    std::optional<Millis> due = Millis{15};
    clock.set_next_arrival([&due] { return due; });
    clock.wait_for_input(Millis{20});
    EXPECT_EQ(clock.since_start(), Millis{15});
    EXPECT_TRUE(host::input_at_last_wait());
    due.reset();
    clock.wait_for_input(Millis{20});
    EXPECT_EQ(clock.since_start(), Millis{35});
    EXPECT_FALSE(host::input_at_last_wait());
}

TEST(FakeClock, SettingTheTimeKeepsTheMonotonicCounter) {
    FakeClock clock;
    clock.advance(Millis{5'000});
    clock.set_time(LocalTime{1996, 1, 5, 5, 8, 0, 0});
    EXPECT_EQ(clock.now().hour, 8);
    EXPECT_EQ(clock.now().day, 5);
    EXPECT_EQ(clock.since_start(), Millis{5'000});
}

TEST(SystemClock, CountsFromProgramStart) {
    host::set_clock(nullptr);
    Millis a = host::clock().since_start();
    host::clock().sleep(Millis{1});
    // Only a lower bound holds, since a real sleep may last longer than asked.
    EXPECT_GE(host::clock().since_start(), a + Millis{1});
    LocalTime t = host::clock().now();
    EXPECT_GE(t.year, 2020);
}

// The first look after a wait may take the wait's answer; only the first,
// so a loop that looks between waits still sees a byte that came since.
TEST(SystemClock, TheFirstLookAfterAWaitTakesItsAnswer) {
    host::set_clock(nullptr);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    host::Fd reading(ends[0]), writing(ends[1]);
    host::watch_input(reading.get());

    // A zero wait returns at once but still looks at the watched descriptor.
    host::clock().wait_for_input(Millis{0});
    EXPECT_TRUE(host::quiet_at_last_wait(reading.get()));
    EXPECT_FALSE(host::quiet_at_last_wait(reading.get())) << "asked twice";

    ASSERT_EQ(::write(writing.get(), "k", 1), 1);
    host::clock().wait_for_input(Millis{0});
    EXPECT_FALSE(host::quiet_at_last_wait(reading.get())) << "a byte was waiting";

    char byte;
    // The byte is drained first, so the false answers below cannot be due to waiting input.
    ASSERT_EQ(::read(reading.get(), &byte, 1), 1);
    host::FakeClock fake;
    fake.wait_for_input(Millis{0});
    EXPECT_FALSE(host::quiet_at_last_wait(reading.get())) << "a fake wait looks at nothing";

    host::unwatch_input(reading.get());
    host::clock().wait_for_input(Millis{0});
    EXPECT_FALSE(host::quiet_at_last_wait(reading.get())) << "no longer watched";
}

// Looks left to the next wait skip their own system call, and that wait
// still sees a byte that was there all along: it ends at once.
TEST(SystemClock, LooksLeftToTheNextWaitAreAnsweredByIt) {
    host::set_clock(nullptr);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    host::Fd reading(ends[0]), writing(ends[1]);
    host::watch_input(reading.get());
    ASSERT_EQ(::write(writing.get(), "k", 1), 1);

    host::leave_looks_to_next_wait();
    EXPECT_TRUE(host::looks_left_to_next_wait());
    EXPECT_TRUE(host::quiet_at_last_wait(reading.get())) << "the look is left to the wait";
    const Millis before = host::clock().since_start();
    host::clock().wait_for_input(Millis{60'000});
    EXPECT_LT(host::clock().since_start() - before, Millis{30'000});
    EXPECT_TRUE(host::input_at_last_wait());
    EXPECT_FALSE(host::looks_left_to_next_wait());
    EXPECT_FALSE(host::quiet_at_last_wait(reading.get())) << "the wait saw the byte";

    host::FakeClock fake;
    host::set_clock(&fake);
    host::leave_looks_to_next_wait();
    EXPECT_FALSE(host::looks_left_to_next_wait()) << "a fake wait looks at nothing";
    EXPECT_FALSE(host::quiet_at_last_wait(reading.get()));
    host::set_clock(nullptr);
    host::unwatch_input(reading.get());
}

// The waits keep one set of the watched descriptors between them; what is
// taken off, closed or put back must count exactly as the list says.
TEST(SystemClock, TheKeptSetFollowsTheWatchList) {
    host::set_clock(nullptr);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    host::Fd reading(ends[0]), writing(ends[1]);
    ASSERT_EQ(::write(writing.get(), "k", 1), 1);
    host::watch_input(reading.get());
    host::clock().wait_for_input(Millis{0});
    EXPECT_TRUE(host::input_at_last_wait());

    host::unwatch_input(reading.get());
    host::clock().wait_for_input(Millis{0});
    EXPECT_FALSE(host::input_at_last_wait()) << "a descriptor taken off no longer ends a wait";

    // Closed while watched and its number given to a new pipe, then
    // watched again: the new pipe's byte must end the wait.
    host::watch_input(reading.get());
    host::clock().wait_for_input(Millis{0});
    const int number = reading.get();
    ASSERT_EQ(::pipe(ends), 0);
    reading.reset();
    writing.reset();
    ASSERT_EQ(::dup2(ends[0], number), number);
    ::close(ends[0]);
    reading.reset(number);
    writing.reset(ends[1]);
    host::watch_input(number);
    ASSERT_EQ(::write(writing.get(), "k", 1), 1);
    const Millis before = host::clock().since_start();
    host::clock().wait_for_input(Millis{60'000});
    EXPECT_LT(host::clock().since_start() - before, Millis{30'000});
    EXPECT_TRUE(host::input_at_last_wait());
    EXPECT_FALSE(host::quiet_at_last_wait(number));
    host::unwatch_input(number);
}

// A wait ends at its own limit whatever limit an earlier wait left set:
// not before it when that one was sooner, not after it when it was later.
TEST(SystemClock, AWaitEndsAtItsOwnLimit) {
    host::set_clock(nullptr);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    host::Fd reading(ends[0]), writing(ends[1]);
    host::watch_input(reading.get());
    ASSERT_EQ(::write(writing.get(), "k", 1), 1);
    host::clock().wait_for_input(Millis{20}); // ended by the byte
    char byte;
    ASSERT_EQ(::read(reading.get(), &byte, 1), 1);
    Millis before = host::clock().since_start();
    host::clock().wait_for_input(Millis{40});
    EXPECT_GE(host::clock().since_start() - before, Millis{40});
    EXPECT_FALSE(host::input_at_last_wait());
    EXPECT_TRUE(host::quiet_at_last_wait(reading.get()));

    ASSERT_EQ(::write(writing.get(), "k", 1), 1);
    host::clock().wait_for_input(Millis{3'600'000}); // ended by the byte
    ASSERT_EQ(::read(reading.get(), &byte, 1), 1);
    before = host::clock().since_start();
    host::clock().wait_for_input(Millis{1});
    EXPECT_LT(host::clock().since_start() - before, Millis{30'000});
    EXPECT_FALSE(host::input_at_last_wait());
    host::unwatch_input(reading.get());
}

// A child forked between two waits must not move the parent's alarm.
TEST(SystemClock, AForkedChildsWaitsLeaveTheParentsAlarmAlone) {
    host::set_clock(nullptr);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    host::Fd reading(ends[0]), writing(ends[1]);
    host::watch_input(reading.get());
    ASSERT_EQ(::write(writing.get(), "k", 1), 1);
    host::clock().wait_for_input(Millis{100}); // ended by the byte
    char byte;
    ASSERT_EQ(::read(reading.get(), &byte, 1), 1);
    const pid_t child = ::fork();
    if (child == 0) {
        host::clock().wait_for_input(Millis{1});
        if (::write(writing.get(), "k", 1) != 1) ::_exit(1);
        host::clock().wait_for_input(Millis{60'000}); // ended by the byte
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(::read(reading.get(), &byte, 1), 1);
    // The parent's alarm, as it left it, rings before this limit.
    const Millis before = host::clock().since_start();
    host::clock().wait_for_input(Millis{150});
    EXPECT_LT(host::clock().since_start() - before, Millis{30'000});
    EXPECT_FALSE(host::input_at_last_wait());
    host::unwatch_input(reading.get());
}

// A regular file (a caller's input redirected from one) is always
// readable, as poll says; the waits must keep saying so.
TEST(SystemClock, AWatchedRegularFileEndsTheWaitAtOnce) {
    host::set_clock(nullptr);
    char name[] = "/tmp/pollwick-clock-XXXXXX";
    host::Fd file(::mkstemp(name));
    ASSERT_TRUE(file);
    ::unlink(name);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    host::Fd reading(ends[0]), writing(ends[1]);
    host::watch_input(reading.get());
    host::clock().wait_for_input(Millis{0});
    host::watch_input(file.get());
    const Millis before = host::clock().since_start();
    host::clock().wait_for_input(Millis{60'000});
    EXPECT_LT(host::clock().since_start() - before, Millis{30'000});
    EXPECT_TRUE(host::input_at_last_wait());
    EXPECT_FALSE(host::quiet_at_last_wait(file.get()));
    EXPECT_TRUE(host::quiet_at_last_wait(reading.get()));
    host::unwatch_input(file.get());
    host::clock().wait_for_input(Millis{0});
    EXPECT_FALSE(host::input_at_last_wait());
    host::unwatch_input(reading.get());
}

} // namespace
