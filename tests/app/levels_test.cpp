// The security levels that may create, vote and add a choice: below the
// level a short refusal and no file touched, at the level the way is open.
#include "booth_session.h"
#include "door/startup/startup.h"

namespace booth_test {
namespace {

class Levels : public BoothSession {
  protected:
    void SetUp() override {
        BoothSession::SetUp();
        booth.filename = "Meetingb.dat";
        booth.add_answer = 1;
        store(booth);
        select(booth.filename);
    }
    // The files as they stand, name and bytes.
    std::vector<std::pair<std::string, std::string>> files() const {
        std::vector<std::pair<std::string, std::string>> all;
        for (const std::string& name : names()) all.emplace_back(name, read_file(name));
        return all;
    }
    StoredBooth booth;
};

TEST_F(Levels, EachGateRefusesJustBelowAndOpensAtItsLevel) {
    struct Gate {
        const char* name;
        int features::Features::*level;
        const char* keys; // typed, then the operation run
        void (*operation)();
        const char* refusal; // nullptr: nothing offered, so nothing refused
        const char* opened;  // on the screen once the gate let the caller through
    };
    const Gate gates[] = {
        {"CREATE_LEVEL", &features::Features::create_level, "\r", [] { create_booth(); },
         "Your security level may not create booths.", "Booth creation aborted!"},
        {"VOTE_LEVEL", &features::Features::vote_level, "0\r", [] { vote_booth(); },
         "Your security level may not vote.", "Aborted!"},
        {"VOTE_LEVEL in the walk", &features::Features::vote_level, "a", [] { vote_new(); },
         "Your security level may not vote.", "Vote on this booth? (Yes/No/Abort)"},
        // Below the level "Add your own choice." is not offered: 3 is no item
        // and is asked again until "0".
        {"ADD_CHOICE_LEVEL", &features::Features::add_choice_level, "3\r\r0\r",
         [] { vote_booth(); }, nullptr, "Your choice:"},
    };
    for (const Gate& gate : gates) {
        for (const int level : {99, 100}) {
            SCOPED_TRACE(std::string(gate.name) + " at level " + std::to_string(level));
            features::current = {};
            features::current.*gate.level = 100;
            OrbSecurityLevel = static_cast<std::int16_t>(level);
            const auto before = files();
            console.keys.clear();
            type(gate.keys);
            run(gate.operation);
            const bool below = level < 100;
            if (gate.refusal) {
                EXPECT_EQ(find(gate.refusal).has_value(), below);
                if (below) {
                    EXPECT_EQ(colour_of(gate.refusal), 0x09);
                }
            }
            EXPECT_EQ(find(gate.opened).has_value(), !below) << testing_support::screen_text();
            EXPECT_EQ(files(), before) << "no file touched either way";
            select(booth.filename);
        }
    }
}

// The item is left out below the level: the seed's numbering stands for
// everyone else, and the caller is offered nothing to be refused.
TEST_F(Levels, AddYourOwnChoiceIsOfferedFromItsLevelOn) {
    features::current.add_choice_level = 100;
    for (const int level : {99, 100}) {
        SCOPED_TRACE(level);
        OrbSecurityLevel = static_cast<std::int16_t>(level);
        console.keys.clear();
        console.seen.clear();
        type("0\r");
        ASSERT_TRUE(run([] { vote_booth(); }));
        const std::string& shown = console.seen.at(0).text;
        EXPECT_NE(shown.find("2       Cafe"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("3       Add your own choice.") != std::string::npos, level == 100)
            << shown;
        select(booth.filename);
    }
}

// The sysop at the console keeps the local logon's level 0 on the status
// line and passes every gate.
TEST_F(Levels, ALocalLogonPassesEveryGate) {
    door::set_local_logon(true); // the saved state puts it back
    features::current.create_level = 100;
    features::current.vote_level = 100;
    features::current.add_choice_level = 100;
    features::current.sysop_level = 100;
    booth.author = "Someone Else";
    store(booth);
    EXPECT_TRUE(features::may_create());
    EXPECT_TRUE(features::may_vote());
    EXPECT_TRUE(features::may_add_choice());
    EXPECT_TRUE(features::caller_is_sysop());
    statusline = 1;
    type("0\r");
    ASSERT_TRUE(run([] { vote_booth(); }));
    EXPECT_TRUE(find("Add your own choice."));
    EXPECT_NE(testing_support::screen_row(25).find("Security Level: 0"), std::string::npos)
        << testing_support::screen_row(25);
    select(booth.filename);
    ASSERT_TRUE(run([] { delete_booth(1); }));
    EXPECT_FALSE(file_exists("Meetingb.dat")) << "deleted with the sysop's rights";
}

TEST_F(Levels, SysopLevelGivesTheSysopsRightsToDelete) {
    booth.author = "Someone Else";
    store(booth);
    features::current.sysop_level = 200;
    OrbSecurityLevel = 199;
    ASSERT_TRUE(run([] { delete_booth(1); }));
    EXPECT_TRUE(find("You are not the author of this booth."));
    EXPECT_TRUE(file_exists("Meetingb.dat"));
    OrbSecurityLevel = 200;
    ASSERT_TRUE(run([] { delete_booth(1); }));
    EXPECT_TRUE(find("Deleting..."));
    EXPECT_FALSE(file_exists("Meetingb.dat"));
}

} // namespace
} // namespace booth_test
