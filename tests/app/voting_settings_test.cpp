// The voting settings as the configuration file gives them: the values each
// takes, the values start-up refuses, and what the session makes of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "app/screens/features.h"
#include "door/orb.h"
#include "door/session/settings.h"
#include "support/door_state.h"

namespace {

// Feeds settings lines to the door's reader and checks which are refused and what
// features::current holds afterwards. The order is fixed: clear the settings, declare the voting
// ones, read the lines, then call features::take_settings to copy the values over. The settings
// and features::current are global, so they are reset after each test.
class VotingSettings : public ::testing::Test {
    testing_support::SavedDoorState saved_state_; // first, so it goes after TearDown

  protected:
    void SetUp() override {
        door::clear_settings();
        features::declare_settings();
    }
    void TearDown() override {
        door::clear_settings();
        features::current = {};
    }
    // The settings lines read as from line 7; the refusal, or none.
    static std::optional<std::string> read(std::string bytes) {
        // The stream reads from the local copy in bytes, so it is closed before the function
        // returns.
        std::FILE* stream = ::fmemopen(bytes.data(), bytes.size(), "r");
        if (!stream) return "fmemopen failed";
        auto message = door::read_settings(stream, 7, "door.cfg");
        std::fclose(stream);
        return message;
    }
};

// YES and NO count in capitals only. A number must be there, must not be negative and must have
// nothing after it. 32768 is one more than a signed 16-bit number can hold, while 0 is taken.
TEST_F(VotingSettings, EachTakesItsValuesAndRefusesOthers) {
    const struct {
        const char* line;
        bool taken;
    } cases[] = {
        {"STANDING=YES", true},      {"STANDING=yes", false},        {"RETIRE_AFTER=0", true},
        {"RETIRE_AFTER=30", true},   {"RETIRE_AFTER=-1", false},     {"RETIRE_AFTER=32768", false},
        {"MODERATE=NO", true},       {"MODERATE=1", false},          {"MAX_OPEN_BOOTHS=3", true},
        {"MAX_OPEN_BOOTHS=", false}, {"MAX_OPEN_BOOTHS=3 x", false}, {"MULTI_ANSWER=YES", true},
        {"MULTI_ANSWER=NO", true},   {"MULTI_ANSWER=2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case starts with no values, so an earlier line cannot affect the verdict on a later
        // one.
        door::clear_settings();
        features::declare_settings();
        EXPECT_EQ(!read(std::string(c.line) + "\n").has_value(), c.taken);
    }
}

TEST_F(VotingSettings, TheSessionTakesThemAndTheSysopApproves) {
    ASSERT_FALSE(read("STANDING=YES\nRETIRE_AFTER=30\nMODERATE=YES\nMAX_OPEN_BOOTHS=2\n"
                      "SYSOP_LEVEL=90\nMULTI_ANSWER=YES\n"));
    // The caller's name differs from the sysop's, so approval here can come only from the security
    // level.
    std::strcpy(OrbUserName, "Night Owl");
    std::strcpy(OrbSysopName, "Sam Sysop");
    OrbBaudRate = 2400; // a remote caller
    // 89 is one below the SYSOP_LEVEL of 90 and must not approve; 90 itself must.
    for (const auto& [level, approving] : {std::pair{89, false}, std::pair{90, true}}) {
        SCOPED_TRACE(level);
        OrbSecurityLevel = static_cast<std::int16_t>(level);
        // Called again for each level, because approving is worked out from the security level
        // when the settings are taken.
        features::take_settings();
        EXPECT_TRUE(features::current.standing);
        EXPECT_EQ(features::current.retire_after, 30);
        EXPECT_TRUE(features::current.moderate);
        EXPECT_EQ(features::current.max_open_booths, 2);
        EXPECT_TRUE(features::current.multi_answer);
        EXPECT_EQ(features::current.approving, approving);
    }
    // features::current still holds the values from above, so this shows that taking absent
    // settings switches them off again.
    door::clear_settings();
    features::declare_settings();
    features::take_settings();
    EXPECT_EQ(features::current.retire_after, std::nullopt) << "every one off when absent";
    // The security level is still 90 here, but with the settings absent it no longer makes the
    // caller an approver.
    EXPECT_FALSE(features::current.moderate || features::current.approving ||
                 features::current.standing || features::current.max_open_booths ||
                 features::current.multi_answer);
}

} // namespace
