// The sysop pastes into a chat from `pollwick watch`: every character
// reaches the caller, in order.
#include <gtest/gtest.h>

#include <string>

#include "support/drop_file.h"
#include "support/scratch.h"
#include "support/scripted_terminal.h"

namespace {

using testing_support::Key;
using testing_support::ScriptedTerminal;

// The caller's bytes without escape sequences and control characters.
std::string printed(std::string_view sent) {
    std::string text;
    for (std::size_t at = 0; at < sent.size(); ++at) {
        const auto byte = static_cast<unsigned char>(sent[at]);
        if (byte == 0x1B && at + 1 < sent.size() && sent[at + 1] == '[') {
            at += 2;
            while (at < sent.size() && static_cast<unsigned char>(sent[at]) < 0x40) ++at;
            continue;
        }
        if (byte >= 0x20) text.push_back(sent[at]);
    }
    return text;
}

TEST(WatcherPasteIntoChat, ReachesTheCallerWhole) {
    testing_support::ScratchDirectory dir;
    dir.write("door.cfg", "GAP\n" + dir.path() + "\nThe Rusty Anchor\nMara Quill\n0\n");
    dir.write(
        "DOOR.SYS",
        testing_support::door_sys(
            {{1, "COM1:"}, {2, "38400"}, {4, "2"}, {10, "Ada Lovelace"}, {19, "60"}, {20, "GR"}}));
    ScriptedTerminal door, watcher;
    testing_support::TerminalOptions door_options;
    door_options.directory = dir.path();
    door_options.caller = testing_support::CallerChannel::socket_pair;
    door_options.environment = {{"TERM", "dumb"}};
    ASSERT_TRUE(door.start({POLLWICK_BINARY, "door.cfg"}, door_options));
    ASSERT_TRUE(door.wait_for_caller("Your Choice"));
    testing_support::TerminalOptions watcher_options;
    watcher_options.directory = dir.path();
    ASSERT_TRUE(watcher.start({POLLWICK_BINARY, "watch"}, watcher_options));
    ASSERT_TRUE(watcher.wait_for_text("Your Choice"));

    watcher.press(Key::f10);
    ASSERT_TRUE(door.wait_for_caller(" Chat Mode "));
    door.read_caller();
    // Four rows of the sysop's window, without a space to wrap at.
    std::string pasted;
    for (int i = 0; i < 296; ++i) pasted.push_back(static_cast<char>('a' + i % 26));
    pasted += "END!";
    watcher.send(pasted);
    ASSERT_TRUE(door.wait_for_caller("END!"))
        << printed(door.read_caller()).size() << " characters arrived";
    EXPECT_EQ(printed(door.read_caller()), pasted);
}

} // namespace
