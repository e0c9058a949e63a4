// An exhausted heap after start-up: its message never goes to the caller,
// even when standard error leads to the caller's channel, and the session
// log ends with exit code 1.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "door/session/application.h"
#include "door/session/session_log.h"
#include "door/startup/startup.h"
#include "remote_fixture.h"
#include "support/scratch.h"

namespace remote_test {
namespace {

using WindowFailure = RemoteSession;

TEST_F(WindowFailure, TheMessageGoesToStandardErrorOnlyWhenTheCallerIsNotThere) {
    testing_support::ScratchDirectory scratch;
    for (bool caller_on_stderr : {true, false}) {
        SCOPED_TRACE(caller_on_stderr ? "caller on standard error" : "standard error free");
        call_in_on(Kind::stream_socket);
        EXPECT_EXIT(
            {
                if (::chdir(scratch.path().c_str()) != 0) std::_Exit(2);
                if (caller_on_stderr) ::dup2(channel.door_out.get(), STDERR_FILENO);
                std::atexit([] { OrbCommClose(); }); // as DoorExit does in the door
                door::log_session_start("stdio", "");
                screen::set_window_failure_report(door::report_window_failure);
                screen::fail_window_allocations(true);
                UIWinOpen(1, 1, 10, 10, 7, 0);
            },
            testing::ExitedWithCode(1),
            caller_on_stderr ? "^$" : "^Not enough memory to open window\n$");
        EXPECT_EQ(received(), "") << "the caller is sent nothing";
        OrbCommClose();
    }
    std::ifstream in(scratch / std::string(door::session_log_name));
    std::stringstream log;
    log << in.rdbuf();
    const std::string text = log.str();
    EXPECT_NE(text.find("reason not enough memory to open a window exit 1"), std::string::npos)
        << text;
}

} // namespace
} // namespace remote_test
