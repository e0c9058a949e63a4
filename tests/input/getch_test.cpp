// OrbGetch's keys and watchdogs, and the sysop keys it serves.
#include <csignal>
#include <string>
#include <vector>

#include "door/session/wait.h"
#include "host/keys.h"
#include "support/door_fixture.h"
#include "support/screen_text.h"

namespace door_test {
namespace {

using testing_support::cell_attr;
using testing_support::screen_row;

// Columns count from 1 as on the screen, while substr counts from 0, so column 66 with length 14
// reads offsets 65 to 78. A column beyond the end of the row makes substr throw.
std::string field(int row, int column, std::size_t length) {
    return screen_row(row).substr(static_cast<std::size_t>(column - 1), length);
}

// The row showing text, or 0.
int row_showing(const std::string& text) {
    // The search stops at row 23 because rows 24 and 25 hold the status line, whose text must not
    // pass for a message.
    for (int row = 1; row <= 23; ++row)
        if (screen_row(row).find(text) != std::string::npos) return row;
    return 0;
}

using GetchTest = DoorSession;

TEST_F(GetchTest, WaitingKeyReturnsAtOnceEvenWithNoTimeLeft) {
    OrbMinutesLeft = 0;
    // With no minutes left, a wait without a key ends the session. The key already there has to be
    // taken before the time is looked at, and the clock standing still shows that no wait took
    // place.
    local_key('a');
    EXPECT_EQ(OrbGetch(), 'a');
    EXPECT_EQ(clock.since_start(), 0ms);
}

TEST_F(GetchTest, LocalKeyIsServedBeforeRemoteByte) {
    FakeLine& line = call_in();
    // Both keys are ready at time zero and the remote one was queued first, so the order they come
    // back in is decided by their source and not by their arrival.
    line.keys.push({'r'});
    local_key('l');
    EXPECT_EQ(OrbGetch(), 'l');
    EXPECT_EQ(OrbGetch(), 'r');
}

TEST_F(GetchTest, RemoteByteArrivingDuringWaitIsReturned) {
    FakeLine& line = call_in();
    line.keys.push({'v', 5s});
    EXPECT_EQ(OrbGetch(), 'v');
    EXPECT_EQ(clock.since_start(), 5s);
}

// The status line is drawn on entry and at the end of each idle period of
// more than 60 whole seconds, so the minute it shows tells when it was drawn.
TEST_F(GetchTest, StatusLineRefreshedAtEndOfEachIdlePeriod) {
    struct Case {
        host::Millis key_at;
        const char* time_on;
    };
    // The first period ends at 61 s and the next at 122 s. A key at 61'000 ms is still served
    // before the redraw, so the line drawn on entry shows 0; at 61'020 ms the redraw has happened
    // and shows 1. The same boundary returns at 122 s, where the line drawn at 61 s gives way to
    // one showing 2.
    for (Case c : {Case{60'980ms, "Time On  :   0"}, Case{61'000ms, "Time On  :   0"},
                   Case{61'020ms, "Time On  :   1"}, Case{122'000ms, "Time On  :   1"},
                   Case{122'020ms, "Time On  :   2"}}) {
        SCOPED_TRACE(c.key_at.count());
        // The cases share one session, so the clock goes back to its start and the logon is taken
        // again. Otherwise the minutes of the case before would be counted in this one.
        clock.advance(-clock.since_start());
        log_on_now();
        local_key('k', c.key_at);
        EXPECT_EQ(OrbGetch(), 'k');
        EXPECT_EQ(field(24, 66, 14), c.time_on);
    }
}

// One session left to run out. The moments in ends_at follow from periods of 61 s: three make 183
// s, and the pause brings 184 s. A function key at 100 s starts the count anew, giving 100 + 183 +
// 1 = 284 s. Two minutes left give 120 + 1 = 121 s.
struct Expiry {
    const char* name;
    host::LocalTime start;
    std::int16_t minutes_left;
    std::vector<Arrival> keys; // local keys
    const char* message;
    host::Millis ends_at; // the watchdog's moment plus its one-second pause
};
// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const Expiry& c, std::ostream* os) {
    *os << c.name;
}

class GetchExpiryTest : public DoorSession, public ::testing::WithParamInterface<Expiry> {};

TEST_P(GetchExpiryTest, EndsWithYellowMessageAndCodeZero) {
    const Expiry& e = GetParam();
    clock.set_time(e.start);
    log_on_now();
    OrbMinutesLeft = e.minutes_left;
    for (const Arrival& key : e.keys) console.keys.push(key);

    EXPECT_EQ(exit_code([] { OrbGetch(); }), 0);

    // The end may come up to 100 ms late but never early, so a watchdog acting a second too soon
    // or too late fails.
    EXPECT_GE(clock.since_start(), e.ends_at);
    EXPECT_LT(clock.since_start(), e.ends_at + 100ms);
    // The pause after the message is the one sleep counted; waiting for keys must not add to it.
    EXPECT_EQ(clock.sleeps, 1);
    int row = row_showing(e.message);
    // This has to stop the test, since 0 is no row and the lines below read from that row.
    ASSERT_NE(row, 0) << testing_support::screen_text();
    int column = static_cast<int>(screen_row(row).find(e.message)) + 1;
    // 0x0E is yellow on black in the PC text attributes.
    EXPECT_EQ(cell_attr(row, column), 0x0E);
}

constexpr host::LocalTime noon{1996, 12, 21, 6, 12, 0, 0};
// Midnight comes 30 s into the first idle period, so a count of seconds since midnight falls back
// to 0 there. The expiry must still come after the same 184 s.
constexpr host::LocalTime before_midnight{1996, 12, 21, 6, 23, 59, 30};

INSTANTIATE_TEST_SUITE_P(
    Watchdogs, GetchExpiryTest,
    ::testing::Values(
        Expiry{"IdleThreePeriods", noon, 60, {}, "Keyboard input time has expired!", 184s},
        Expiry{"IdleAcrossMidnight",
               before_midnight,
               60,
               {},
               "Keyboard input time has expired!",
               184s},
        Expiry{"SysopKeyStartsFreshAllowance",
               noon,
               60,
               {{host::key::function_key(7), 100s, {}}},
               "Keyboard input time has expired!",
               284s},
        Expiry{"TimeUsedUp", noon, 2, {}, "Sorry, your time has expired!", 121s},
        Expiry{"NoTimeLeftOnEntry", noon, 0, {}, "Sorry, your time has expired!", 1s}),
    CaseName());

TEST_F(GetchTest, LostCarrierEndsSilently) {
    struct Case {
        const char* name;
        bool carrier_on_entry;
        bool key_waiting;
    };
    // In the first case the carrier drops 5 s into the wait. In the second it is gone from the
    // start while a key is waiting, and the session must end at once without returning that key.
    for (Case c : {Case{"during the wait", true, false}, Case{"on entry", false, true}}) {
        SCOPED_TRACE(c.name);
        FakeLine& line = call_in();
        line.has_carrier = c.carrier_on_entry;
        line.drop_carrier_at = clock.since_start() + 5s;
        if (c.key_waiting) local_key('x');
        // The clock is not set back between the cases, so the time is measured from here.
        host::Millis start = clock.since_start();

        EXPECT_EQ(exit_code([] { OrbGetch(); }), 0);
        EXPECT_EQ(line.sent, "");
        EXPECT_LE(clock.since_start() - start, c.carrier_on_entry ? 5s : 0s);
        // The line is closed and the key that was never taken is removed, so that the next case
        // starts with neither.
        OrbCommClose();
        console.keys = {};
    }
}

TEST_F(GetchTest, HangUpSignalEndsEverySession) {
    // The handler must be in place before the signal is raised, because by default SIGHUP would
    // kill the test program itself.
    door::install_signal_handlers();
    std::raise(SIGHUP);
    // The signal is raised once for both passes: it has to stay in force after the first session
    // has ended, and for a line opened after it came.
    for (bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "remote" : "local");
        if (remote) call_in();
        // A local session goes on reporting a carrier after the hang-up, so it cannot be the
        // carrier check that ends it.
        EXPECT_EQ(OrbCommIsCarrier(), remote ? 0 : 1);
        local_key('x');
        EXPECT_EQ(exit_code([] { OrbGetch(); }), 0);
        console.keys = {};
    }
    EXPECT_EQ(clock.since_start(), 0ms);
}

struct SysopCase {
    const char* name;
    std::vector<int> keys;
    int returned;
    std::int16_t minutes_left;
    int row;
    int column;
    const char* shown;
};
void PrintTo(const SysopCase& c, std::ostream* os) {
    *os << c.name;
}

class SysopKeyTest : public DoorSession, public ::testing::WithParamInterface<SysopCase> {};

TEST_P(SysopKeyTest, FunctionKeysActInsideTheWait) {
    const SysopCase& c = GetParam();
    // All keys are ready at time zero. Those the door acts on itself are used up inside one
    // OrbGetch, and the first one meant for the application is returned.
    for (int key : c.keys) local_key(key);
    EXPECT_EQ(OrbGetch(), c.returned);
    EXPECT_EQ(OrbMinutesLeft, c.minutes_left);
    EXPECT_EQ(field(c.row, c.column, std::strlen(c.shown)), c.shown);
}

using host::key::function_key;
constexpr int F1 = function_key(1), F6 = function_key(6), F7 = function_key(7),
              Home = host::key::home, Up = host::key::up, AltX = host::key::alt_letter('x');

// A session starts with 60 minutes, so one F6 leaves 55 and two F7 make 70. Thirteen F6 give 60 -
// 65 = -5, and 'x' is still returned because a waiting key is served before the time is checked.
INSTANTIATE_TEST_SUITE_P(
    Keys, SysopKeyTest,
    ::testing::Values(
        SysopCase{"F6TakesFive", {F6, 'x'}, 'x', 55, 25, 66, "Time Left:  55"},
        SysopCase{"F7TwiceGivesTen", {F7, F7, 'x'}, 'x', 70, 25, 66, "Time Left:  70"},
        SysopCase{"F6BelowZeroShowsSign",
                  {F6, F6, F6, F6, F6, F6, F6, F6, F6, F6, F6, F6, F6, 'x'},
                  'x',
                  -5,
                  25,
                  66,
                  "Time Left:  -5"},
        SysopCase{"HomeShowsHelp", {Home, 'x'}, 'x', 60, 24, 2, "[F6] Take 5 Minutes"},
        SysopCase{"HomeTwiceShowsSession", {Home, Home, 'x'}, 'x', 60, 24, 2, "Ada Lovelace"},
        SysopCase{"F1ReachesTheApplication", {F1}, F1, 60, 25, 66, "Time Left:  60"},
        SysopCase{"CursorUpReachesTheApplication", {Up}, Up, 60, 25, 66, "Time Left:  60"},
        SysopCase{"AltXReachesTheApplication", {AltX}, AltX, 60, 25, 66, "Time Left:  60"}),
    CaseName());

TEST_F(GetchTest, NegativeTimeLeftEndsAtTheNextWait) {
    for (int i = 0; i < 13; ++i) local_key(F6);
    // The thirteen F6 leave -5 minutes as in the case above, but here 'x' comes a second later.
    // The wait has to look at the time first, and ends the session.
    local_key('x', 1s);
    EXPECT_EQ(exit_code([] { OrbGetch(); }), 0);
    EXPECT_NE(row_showing("Sorry, your time has expired!"), 0);
}

TEST_F(GetchTest, F10DuringChatDoesNothing) {
    chat = 1;
    local_key(function_key(10));
    local_key('x');
    EXPECT_EQ(OrbGetch(), 'x');
}

TEST_F(GetchTest, F9EndsWithCodeZero) {
    local_key(function_key(9));
    local_key('x');
    EXPECT_EQ(exit_code([] { OrbGetch(); }), 0);
    // The 'x' is still in the queue, so the session ended on F9 itself without reading further.
    EXPECT_EQ(console.keys.take({}), 'x');
}

TEST_F(GetchTest, KeyPressedTakesNothing) {
    EXPECT_EQ(OrbKeyPressed(), 0);
    local_key('l');
    EXPECT_EQ(OrbKeyPressed(), 1);
    EXPECT_EQ(OrbGetch(), 'l');

    FakeLine& line = call_in();
    line.keys.push({'r'});
    EXPECT_EQ(OrbKeyPressed(), 1);
    OrbBaudRate = 0; // the same line in a local session is not asked
    EXPECT_EQ(OrbKeyPressed(), 0);
    OrbBaudRate = 2400;
    // The 'r' is still there after being looked at twice, once as a remote and once as a local
    // session.
    EXPECT_EQ(OrbGetch(), 'r');
}

} // namespace
} // namespace door_test
