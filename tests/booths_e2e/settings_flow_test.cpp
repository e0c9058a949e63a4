// Each setting through the whole door: a configuration with it, a remote
// caller on a socket, what the caller is shown and what the files hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/drop_file.h"
#include "support/scratch.h"
#include "support/scripted_terminal.h"

namespace {

using testing_support::CallerChannel;
using testing_support::ExitStatus;
using testing_support::ScratchDirectory;
using testing_support::ScriptedTerminal;

// A DOOR.SYS for Ada Lovelace on COM1 at 38400 with ANSI, at a security level.
std::string door_sys(int level) {
    const std::string text = std::to_string(level);
    return testing_support::door_sys(
        {{1, "COM1:"}, {2, "38400"}, {10, "Ada Lovelace"}, {15, text}, {19, "60"}, {20, "GR"}});
}

// The author is Night Owl, not the caller, so what only an author may do is refused to Ada unless
// her level makes her a sysop. There are two choices, which makes 3 the first number past the
// list.
const std::string definition =
    "1\r\n12/21/1996\r\n0\r\nNight Owl\r\nWhere should the next meeting be?\r\nLibrary\r\nCafe\r\n";
// Ada has voted already. The cases that withdraw or change a vote need her record, and the counts
// case needs the total of two.
const std::string votes = "1Night Owl\r\n2Ada Lovelace\r\n";

// An empty send makes the step a mere check that the text was shown.
struct Step {
    std::string wait_for; // on the caller's line
    std::string send;
};

struct SettingCase {
    const char* name;
    std::string settings; // configuration lines 7 on
    int level;
    std::vector<Step> steps;
    // Since empty bytes stand for a missing file, this table cannot expect a file that exists with
    // nothing in it.
    std::vector<std::pair<std::string, std::string>> files; // name, bytes; "" for gone
};
// GoogleTest finds this by argument lookup and prints the name for a failed case instead of the
// struct's raw bytes.
void PrintTo(const SettingCase& c, std::ostream* out) {
    *out << c.name;
}

// The menu's letters vary with the settings, as in "D N W A Q): " and "D S N A Q): ", but they
// share this ending, so one wait serves every case.
const std::string prompt_end = "A Q): ";

class SettingFlow : public ::testing::TestWithParam<SettingCase> {
  protected:
    std::string file(const std::string& name) const { return dir.read(name); }
    // GoogleTest builds a new fixture for each case, so no case sees the files of another.
    ScratchDirectory dir;
};

TEST_P(SettingFlow, TheCallerSeesItAndTheFilesHoldIt) {
    const SettingCase& c = GetParam();
    dir.write("door.cfg",
              "GAP\n" + dir.path() + "\nThe Rusty Anchor\nMara Quill\n0\n\n" + c.settings);
    dir.write("DOOR.SYS", door_sys(c.level));
    dir.write("booths.dat", "Meeting place\r\nMeetingb.dat\r\n");
    dir.write("Meetingb.dat", definition);
    dir.write("Meetingb.vtd", votes);
    ScriptedTerminal door;
    testing_support::TerminalOptions options;
    options.directory = dir.path();
    options.caller = CallerChannel::socket_pair;
    ASSERT_TRUE(door.start({POLLWICK_BINARY, "door.cfg"}, options));
    // Nothing is sent between this wait and the first step, though several first steps name the
    // same prompt: a wait has to accept text that has already arrived.
    ASSERT_TRUE(door.wait_for_caller(prompt_end)) << door.screen_dump();
    for (const Step& step : c.steps) {
        ASSERT_TRUE(door.wait_for_caller(step.wait_for)) << step.wait_for;
        door.send_caller(step.send);
    }
    // The steps of each case must leave the door at this pause. From there one Enter has to bring
    // the menu back, which shows that the setting did not end the session.
    ASSERT_TRUE(door.wait_for_caller("Press enter to continue."));
    door.send_caller("\r");
    ASSERT_TRUE(door.wait_for_caller(prompt_end));
    door.send_caller("q");
    // The files are compared only after the door has exited, when it can write nothing more.
    EXPECT_EQ(door.wait_for_exit(), ExitStatus::exited_with(0)) << door.screen_dump();
    for (const auto& [name, bytes] : c.files) {
        if (bytes.empty())
            EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
        else
            EXPECT_EQ(file(name), bytes) << name;
    }
    // Neither of these names may be left behind, whichever setting was in use.
    EXPECT_FALSE(std::filesystem::exists(dir / "vtd.tmp"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Meetingb.otp"));
}

// Closing a booth writes both lines, though the case that closes one has no RESULTS setting in its
// configuration.
const std::string closed = "CLOSED=YES\r\nRESULTS=ALWAYS\r\n";

// A limit of 11 shuts out a caller at level 10, while SYSOP_LEVEL lets in a caller whose level
// equals it, as 10 and 50 show. "CLOSING = YES" also covers blanks around the equals sign.
// Deleting the only booth removes the index along with its files. The last argument turns each
// name into part of the test's name, so the names must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingFlow,
    ::testing::Values(
        SettingCase{"Withdraw",
                    "WITHDRAW=YES\n",
                    10,
                    {{"(W)ithdraw a vote", ""},
                     {"D N W A Q): ", "w"},
                     {"(0 to abort): ", "1\r"},
                     {"Withdraw your vote? (Y/N) ", "y"},
                     {"Your vote has been withdrawn.", ""}},
                    {{"Meetingb.vtd", "1Night Owl\r\n"}}},
        SettingCase{"Closing",
                    "CLOSING = YES\n",
                    10,
                    {{"Clo(s)e a booth", "s"},
                     {"(0 to abort): ", "1\r"},
                     {"You are not the author of this booth.", ""}},
                    {{"Meetingb.opt", ""}}},
        SettingCase{"ClosingBySysopLevel",
                    "CLOSING=YES\nSYSOP_LEVEL=50\n",
                    50,
                    {{"D S N A Q): ", "s"},
                     {"(0 to abort): ", "1\r"},
                     {"It will take no more votes. (Y/N) ", "y"},
                     {"The booth is closed.", "\r"},
                     {"D S N A Q): ", "v"},
                     {"(0 to abort): ", "1\r"},
                     {"This booth is closed.", ""}},
                    {{"Meetingb.opt", closed}, {"Meetingb.vtd", votes}}},
        SettingCase{"ResultsForTheAuthorOnly",
                    "RESULTS=AUTHOR\n",
                    10,
                    {{"A Q): ", "r"},
                     {"(0 to abort): ", "1\r"},
                     {"Only the booth's author sees its results.", ""}},
                    {{"Meetingb.vtd", votes}, {"Meetingb.opt", ""}}},
        SettingCase{"ResultsStyleCounts",
                    "RESULTS_STYLE=COUNTS\n",
                    10,
                    {{"A Q): ", "r"}, {"(0 to abort): ", "1\r"}, {"Total: 2 votes", ""}},
                    {{"Meetingb.vtd", votes}}},
        SettingCase{"CreateLevel",
                    "CREATE_LEVEL=11\n",
                    10,
                    {{"A Q): ", "c"}, {"Your security level may not create booths.", ""}},
                    {{"booths.dat", "Meeting place\r\nMeetingb.dat\r\n"}}},
        SettingCase{"VoteLevel",
                    "VOTE_LEVEL=11\n",
                    10,
                    {{"A Q): ", "v"}, {"Your security level may not vote.", ""}},
                    {{"Meetingb.vtd", votes}}},
        SettingCase{"AddChoiceLevel",
                    "ADD_CHOICE_LEVEL=11\n",
                    10,
                    {{"A Q): ", "v"},
                     {"(0 to abort): ", "1\r"},
                     {"change your vote? (Y/N) ", "y"},
                     // No third item: 3 is asked again, as any number past the last.
                     {"Cast your vote, or 0 to abort: ", "3\r"},
                     {"Cast your vote, or 0 to abort: ", "0\r"}},
                    {{"Meetingb.dat", definition}, {"Meetingb.vtd", votes}}},
        SettingCase{"SysopLevelDeletes",
                    "SYSOP_LEVEL=10\n",
                    10,
                    {{"A Q): ", "d"}, {"(0 to abort): ", "1\r"}, {"Deleting...", ""}},
                    {{"Meetingb.dat", ""}, {"Meetingb.vtd", ""}, {"booths.dat", ""}}}),
    [](const ::testing::TestParamInfo<SettingCase>& param) { return param.param.name; });

} // namespace
