// Each way a session ends inside the door writes its own reason to the
// log's end line, once, whatever the exit list does after it.
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "door/session/application.h"
#include "door/session/session_log.h"
#include "door/session/wait.h"
#include "support/door_fixture.h"
#include "support/scratch.h"

namespace {

using namespace std::chrono_literals;

// One way for a session to end. The arrange function sets up the cause on the fake line, the
// console or the door's globals, the test then waits for a key that ends the session instead, and
// the log's last line must carry the reason given here.
struct EndCase {
    const char* name;
    void (*arrange)(door_test::FakeLine& line, door_test::ScriptedConsole& console);
    std::string_view reason;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EndCase; a failure then shows the case's name instead of its raw bytes.
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs the door inside a scratch directory, because the log is written under a relative name.
class SessionEnd : public door_test::DoorSession, public ::testing::WithParamInterface<EndCase> {
  protected:
    void SetUp() override {
        DoorSession::SetUp();
        char here[4096];
        ASSERT_NE(::getcwd(here, sizeof here), nullptr);
        home_ = here;
        ASSERT_EQ(::chdir(scratch_.path().c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(::chdir(home_.c_str()), 0);
        DoorSession::TearDown();
    }
    // A log that was never written reads as an empty string, so the test fails on its text.
    std::string log() const {
        std::ifstream in(scratch_ / std::string(door::session_log_name));
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    testing_support::ScratchDirectory scratch_;
    std::string home_;
};

TEST_P(SessionEnd, LogsItsReason) {
    door_test::FakeLine& line = call_in();
    // The cause is in place before the start line is written, so OrbGetch has to notice it while
    // it waits.
    GetParam().arrange(line, console);
    door::log_session_start("stdio", "test");
    EXPECT_EQ(exit_code([] { OrbGetch(); }), 0);
    door::log_session_end(door::end_reason::quit, 0); // the exit list's own try
    const std::string text = log();
    const std::string end =
        "end \"Ada Lovelace\" reason " + std::string(GetParam().reason) + " exit 0\n";
    EXPECT_TRUE(text.ends_with(end)) << text;
    // The spaces matter: the sysop's reason contains "ended", which must not count as a second end
    // line.
    EXPECT_EQ(text.find(" end "), text.rfind(" end ")) << "one end line";
}

INSTANTIATE_TEST_SUITE_P(
    Door, SessionEnd,
    ::testing::Values(EndCase{"CarrierLost", [](auto& line, auto&) { line.has_carrier = false; },
                              door::end_reason::carrier_lost},
                      EndCase{"HangUpSignal",
                              [](auto&, auto&) {
                                  // Without a handler, SIGHUP's default action would kill the test
                                  // program.
                                  door::install_signal_handlers();
                                  std::raise(SIGHUP);
                              },
                              door::end_reason::hangup_signal},
                      EndCase{"IdleLimit", [](auto&, auto&) {}, door::end_reason::idle_limit},
                      EndCase{"TimeUsedUp", [](auto&, auto&) { OrbMinutesLeft = 0; },
                              door::end_reason::time_used_up},
                      EndCase{"SysopPressedF9",
                              [](auto&, auto& console) { console.keys.push({323}); },
                              door::end_reason::sysop_ended}),
    door_test::CaseName());

} // namespace
