// `pollwick watch` of a session whose socket takes the connection but never
// answers, as a node stuck in a long wait does: the sysop is told, and
// Ctrl+] leaves at once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "door/watch/registry.h"
#include "host/unixsock.h"
#include "support/scratch.h"
#include "support/scripted_terminal.h"

namespace {

using testing_support::ExitStatus;

TEST(WatchOfANodeThatDoesNotAnswer, SaysSoAndCtrlBracketLeaves) {
    testing_support::ScratchDirectory dir;
    const std::string sessions = dir / "sessions";
    ASSERT_EQ(::mkdir(sessions.c_str(), 0700), 0);
    const host::Fd silent =
        host::listen_unix(sessions + "/" + door::watch::socket_name({7, ::getpid()}));
    ASSERT_TRUE(silent);

    testing_support::ScriptedTerminal watcher;
    testing_support::TerminalOptions options;
    options.directory = dir.path();
    ASSERT_TRUE(watcher.start({POLLWICK_BINARY, "watch", "--sessions", sessions, "7"}, options));
    ASSERT_TRUE(watcher.wait_for_text("Node 7 is not answering; Ctrl+] leaves."));
    watcher.send("x\x1D");
    EXPECT_EQ(watcher.wait_for_exit(), ExitStatus::exited_with(0)) << watcher.screen_dump();
    EXPECT_TRUE(watcher.wait_for_text("Left before the session answered."));
}

} // namespace
