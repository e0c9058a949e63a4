// The security levels that may create, vote and add a choice: below the
// level a short refusal and no file touched, at the level the way is open.
#include "booth_session.h"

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
        const char* refusal;
        const char* opened; // on the screen once the gate let the caller through
    };
    const Gate gates[] = {
        {"CREATE_LEVEL", &features::Features::create_level, "\r", [] { create_booth(); },
         "Your security level may not create booths.", "Booth creation aborted!"},
        {"VOTE_LEVEL", &features::Features::vote_level, "0\r", [] { vote_booth(); },
         "Your security level may not vote.", "Aborted!"},
        {"VOTE_LEVEL in the walk", &features::Features::vote_level, "a", [] { vote_new(); },
         "Your security level may not vote.", "Vote on this booth? (Yes/No/Abort)"},
        // "Add your own choice." then Enter alone at "Your choice: " once it is
        // allowed, or, refused, the prompt asked again until "0".
        {"ADD_CHOICE_LEVEL", &features::Features::add_choice_level, "3\r\r0\r",
         [] { vote_booth(); }, "Your security level may not add choices.", "Your choice:"},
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
            EXPECT_EQ(find(gate.refusal).has_value(), below);
            EXPECT_EQ(find(gate.opened).has_value(), !below);
            if (below) {
                EXPECT_EQ(colour_of(gate.refusal), 0x09);
            }
            EXPECT_EQ(files(), before) << "no file touched either way";
            select(booth.filename);
        }
    }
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
