// --node N through the whole door: the node a BBS's drop file does not carry
// (WWIV's CHAIN.TXT) or carries wrong is the one the session log and the
// session's socket name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/drop_file.h"
#include "support/scratch.h"
#include "support/scripted_terminal.h"

namespace {

using testing_support::CallerChannel;
using testing_support::ExitStatus;
using testing_support::ScratchDirectory;
using testing_support::ScriptedTerminal;

TEST(NodeOption, OverridesTheDropFilesNode) {
    ScratchDirectory dir;
    dir.write("door.cfg", "GAP\n" + dir.path() + "\nThe Rusty Anchor\nMara Quill\n0\n");
    dir.write("DOOR.SYS",
              testing_support::door_sys(
                  {{1, "COM1:"}, {2, "38400"}, {4, "3"}, {10, "Ada Lovelace"}, {20, "GR"}}));
    ScriptedTerminal door;
    testing_support::TerminalOptions options;
    options.directory = dir.path();
    options.caller = CallerChannel::socket_pair;
    ASSERT_TRUE(door.start({POLLWICK_BINARY, "--node", "7", "door.cfg"}, options));
    ASSERT_TRUE(door.wait_for_caller("A Q): ")) << door.screen_dump();
    bool socket_named = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "sessions"))
        socket_named = socket_named || entry.path().filename().string().starts_with("node7-");
    EXPECT_TRUE(socket_named);
    door.send_caller("q");
    EXPECT_EQ(door.wait_for_exit(), ExitStatus::exited_with(0)) << door.screen_dump();
    const std::string log = dir.read("pollwick.log");
    EXPECT_NE(log.find(" node 7 pid "), std::string::npos) << log;
    EXPECT_EQ(log.find(" node 3 "), std::string::npos) << log;
}

} // namespace
