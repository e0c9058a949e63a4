// A caller's XOFF on the direct back-end holds the output, not the door: the
// sysop's keys and the watchdogs go on, XON lets the output through, and a
// hold beyond the budget of a stalled byte is a lost carrier.
#include <cstring>

#include "door/session/wait.h"
#include "fake_line.h"
#include "support/door_fixture.h"

namespace serial_test {
namespace {

constexpr int F6 = 320;
// 2,160 changes of an 18.2 Hz tick count.
constexpr host::Millis budget_ends{118682};

class XoffHold : public DirectLine {
  protected:
    void SetUp() override {
        DirectLine::SetUp();
        host::set_console(&console);
        testing_support::end_by_throwing();
        tasker_type = tasker::linux_host;
        OrbAnsiColor = 0;
        OrbMinutesLeft = 60;
        statusline = 1;
        std::strcpy(OrbUserName, "Ada Lovelace");
        const host::LocalTime now = clock.now();
        timeonh = static_cast<std::uint16_t>(now.hour);
        timeonm = static_cast<std::uint16_t>(now.minute);
        timeons = static_cast<std::uint16_t>(now.second);
    }
    void TearDown() override {
        door::set_end_hook(nullptr);
        host::set_console(nullptr);
        DirectLine::TearDown();
    }
    void local_key(int key, host::Millis at) { console.keys.push({key, at, {}}); }

    door_test::ScriptedConsole console;
};

TEST_F(XoffHold, TheSysopsKeysWorkWhileTheCallerHoldsOutput) {
    remote_sends("\x13");
    OrbPuts("menu");
    EXPECT_EQ(clock.since_start(), 0ms) << "the door goes on at once";
    local_key(F6, 1s);
    local_key('x', 2s);
    EXPECT_EQ(OrbGetch(), 'x');
    EXPECT_EQ(OrbMinutesLeft, 55) << "F6 was served";
    EXPECT_EQ(line.sent, "") << "still held";

    clock.at(clock.since_start() + 3s, [this] { remote_sends("\x11"); });
    local_key('y', 10s);
    OrbPuts("!");
    EXPECT_EQ(OrbGetch(), 'y');
    EXPECT_EQ(line.sent, "menu!") << "XON let it through, in order";
}

TEST_F(XoffHold, AnyOtherByteReleasesTheHoldAndReachesTheDoor) {
    remote_sends("\x13");
    OrbPuts("menu");
    clock.at(5s, [this] { remote_sends("v"); });
    EXPECT_EQ(OrbGetch(), 'v');
    EXPECT_EQ(line.sent, "menu");
}

TEST_F(XoffHold, AHoldBeyondTheBudgetIsALostCarrier) {
    remote_sends("\x13");
    OrbPuts("menu");
    int code = -1;
    try {
        OrbGetch();
    } catch (const testing_support::ProgramEnded& ended) {
        code = ended.code;
    }
    EXPECT_EQ(code, 0);
    EXPECT_GE(clock.since_start(), budget_ends - 2ms);
    EXPECT_LT(clock.since_start(), budget_ends + 1100ms) << "noticed within a carrier look";
    EXPECT_EQ(line.sent, "");
}

} // namespace
} // namespace serial_test
