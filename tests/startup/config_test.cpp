/*
 * Runs ReadConfig on configuration files written to a scratch directory and compares the door's
 * global record with what the lines should set. The fixture empties those globals, writes a
 * DOOR.SYS beside the configuration file and hands over the file's path through
 * door::keep_arguments, which has to come before ReadConfig. Local logons also ask for a name, so
 * those tests put a pipe in place of standard input first. The last test checks the first-name
 * rule on its own, straight from OrbUserName.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "door/orb.h"
#include "door/session/settings.h"
#include "door/startup/startup.h"
#include "support/door_state.h"
#include "support/drop_file.h"
#include "support/scratch.h"

namespace {

using testing_support::ScratchDirectory;

// Standard input read from the given bytes for one test.
class StdinFrom {
  public:
    explicit StdinFrom(const std::string& bytes) : saved_(::dup(STDIN_FILENO)) {
        int ends[2];
        if (::pipe(ends) != 0) return;
        // Nobody reads yet, so the bytes must fit in the pipe's buffer or the write would block;
        // the longest input here is 101 bytes. Closing the write end afterwards lets the reader
        // meet the end of file, which the name typed without a line feed depends on.
        if (::write(ends[1], bytes.data(), bytes.size()) < 0) ADD_FAILURE() << "pipe write";
        ::close(ends[1]);
        ::dup2(ends[0], STDIN_FILENO);
        ::close(ends[0]);
        // An end of file met earlier stays set on the stdio stream even when the descriptor under
        // it changes.
        std::clearerr(stdin);
    }
    ~StdinFrom() {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
        std::clearerr(stdin);
    }
    // A copy would restore and close the same saved descriptor a second time.
    StdinFrom(const StdinFrom&) = delete;
    StdinFrom& operator=(const StdinFrom&) = delete;

  private:
    int saved_;
};

class Config : public ::testing::Test {
    testing_support::SavedDoorState saved_state_; // first, so it goes after TearDown

  protected:
    void SetUp() override {
        // Emptied so that a name seen after ReadConfig was put there by it.
        for (char* field : {OrbUserName, OrbUserFirstName, OrbAlias, OrbBBSName, OrbSysopName})
            field[0] = '\0';
        doorfilepath[0] = '\0';
        OrbLockedBaudRate = 0;
        dir.write("DOOR.SYS", testing_support::local_door_sys());
    }
    void TearDown() override {
        // argv and its strings end with the fixture, so no arguments stay kept past the test.
        door::keep_arguments(0, nullptr);
        door::clear_settings();
    }

    // ReadConfig on a configuration file with these bytes and the further arguments.
    void read_config(const std::string& config, std::vector<std::string> more = {}) {
        dir.write("door.cfg", config);
        arguments = {"pollwick", dir / "door.cfg"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        argv.clear();
        // Pointers are taken once arguments has its final size; a later insert could move the
        // strings and leave argv dangling.
        for (std::string& argument : arguments) argv.push_back(argument.data());
        // Ends the list with a null pointer as main's argv does; the count passed on leaves it
        // out.
        argv.push_back(nullptr);
        door::keep_arguments(static_cast<int>(arguments.size()), argv.data());
        ReadConfig();
    }

    ScratchDirectory dir;
    std::vector<std::string> arguments;
    std::vector<char*> argv;
};

TEST_F(Config, FillsTheRecordFromTheFiveLines) {
    // The keyword is in lower case here, and the directory has no slash at its end but gains one
    // in doorfilepath.
    read_config("gap\r\n" + dir.path() +
                "\r\nThe Rusty Anchor\r\nMara Quill\r\n38400\r\nignored\n");
    EXPECT_STREQ(doorfilepath, (dir.path() + "/").c_str());
    EXPECT_STREQ(OrbBBSName, "The Rusty Anchor");
    EXPECT_STREQ(OrbSysopName, "Mara Quill");
    EXPECT_EQ(OrbLockedBaudRate, 38400);
}

TEST_F(Config, TheLockedRateIsDigitsWithBlanksAround) {
    const struct {
        const char* line;
        std::int32_t rate;
    } cases[] = {{"0", 0}, {" 38400 ", 38400}, {"\t115200", 115200}, {"", 0}, {"  ", 0}};
    for (const auto& c : cases) {
        // No case expects -1, so a 0 afterwards was stored by ReadConfig.
        OrbLockedBaudRate = -1;
        read_config("GAP\n" + dir.path() + "\nBBS\nSysop\n" + c.line + "\n");
        EXPECT_EQ(OrbLockedBaudRate, c.rate) << "'" << c.line << "'";
    }
}

TEST_F(Config, DropFileDirectoryEndsInExactlyOneSlash) {
    for (const std::string& line : {dir.path(), dir.path() + "/"}) {
        read_config("GAP\n" + line + "\nBBS\nSysop\n0\n");
        EXPECT_STREQ(doorfilepath, (dir.path() + "/").c_str()) << line;
    }
}

// Refuses no value, so the test depends only on where the settings begin.
int accept(const char*) {
    return 1;
}

TEST_F(Config, SettingsFollowTheSixthLineInEitherLogon) {
    for (const std::vector<std::string>& more : {std::vector<std::string>{}, {"LOCAL"}}) {
        door::clear_settings();
        // Declared before the read, because a setting that nobody declared is reported as an
        // error.
        OrbDeclareSetting("SHADE", accept);
        StdinFrom input("Ada\n");
        read_config("GAP\n" + dir.path() + "\nBBS\nSysop\n0\n\nSHADE = blue\n", more);
        ASSERT_NE(OrbSetting("SHADE"), nullptr) << more.size();
        EXPECT_STREQ(OrbSetting("SHADE"), "blue");
    }
}

TEST_F(Config, LongNamesAreCutToTheField) {
    // 81 is the shortest length that has to be cut, and 200 is far past the field.
    read_config("GAP\n" + dir.path() + "\n" + std::string(200, 'B') + "\n" + std::string(81, 'S') +
                "\n0\n");
    EXPECT_EQ(std::string(OrbBBSName), std::string(80, 'B'));
    EXPECT_EQ(std::string(OrbSysopName), std::string(80, 'S'));
}

TEST_F(Config, LocalLogonTakesTheTypedName) {
    const struct {
        std::string typed;
        std::string name;
    } cases[] = {
        {"Ada Lovelace\n", "Ada Lovelace"},
        {"\n\r\nAda\r\n", "Ada"}, // empty lines are asked again
        {" Ada \n", " Ada "},
        {"Ada", "Ada"}, // the last line needs no line feed
        {std::string(100, 'n') + "\n", std::string(80, 'n')},
    };
    for (const auto& c : cases) {
        StdinFrom input(c.typed);
        // The first line is no keyword and the second is empty, yet the logon succeeds: LOCAL, in
        // mixed case here, needs neither.
        read_config("not a keyword\n\nBBS\nSysop\n0\n", {"LoCaL", "5"});
        EXPECT_EQ(OrbUserName, c.name) << c.typed;
        EXPECT_STREQ(OrbAlias, OrbUserName) << c.typed;
        EXPECT_STREQ(doorfilepath, "") << "a local logon leaves the drop-file directory alone";
    }
}

TEST(FirstName, IsTheNameUpToItsFirstBlank) {
    const struct {
        const char* name;
        const char* first;
    } cases[] = {{"Ada Lovelace", "Ada"}, {"Ada", "Ada"}, {" Ada", ""}, {"", ""}, {"A  B C", "A"}};
    // A leading blank ends the name before it starts, so " Ada" gives an empty first name.
    for (const auto& c : cases) {
        std::snprintf(OrbUserName, sizeof OrbUserName, "%s", c.name);
        door::derive_first_name();
        EXPECT_STREQ(OrbUserFirstName, c.first) << '"' << c.name << '"';
    }
}

} // namespace
