// Withdrawing a vote: the caller's record leaves the votes file, the other
// records stay as they were, and nothing is left behind.
#include "app/screens/pollwick.h"
#include "booth_session.h"

namespace booth_test {
namespace {

// Takes Night Owl's vote back out of a votes file that holds three and checks what is left on disk
// and on the screen. withdraw() queues the keys first and then runs withdraw_vote, which asks for
// a Y before it changes the file. The setting is switched on in SetUp, and the booth must be
// selected before the run.
class Withdrawing : public BoothSession {
  protected:
    void SetUp() override {
        BoothSession::SetUp();
        features::current.withdraw = true;
        booth.filename = "Meetingb.dat";
        store(booth);
        select(booth.filename);
        write_file("Meetingb.vtd", votes);
    }
    bool withdraw(std::string_view keys) {
        type(keys);
        return run([] { withdraw_vote(); });
    }
    const std::string votes = "1Ada\r\n2Night Owl\r\n 1Bob\r\n";
    StoredBooth booth;
};

TEST_F(Withdrawing, RemovesOnlyTheCallersRecord) {
    ASSERT_TRUE(withdraw("y"));
    EXPECT_TRUE(find("Withdraw your vote? (Y/N)"));
    EXPECT_TRUE(find("Your vote has been withdrawn."));
    // Bob's line comes back without its leading space: the same vote, written in the usual form.
    EXPECT_EQ(read_file("Meetingb.vtd"), "1Ada\r\n1Bob\r\n");
    // The whole directory is compared, so a leftover vtd.tmp or an error log would show here.
    EXPECT_EQ(names(), (std::vector<std::string>{"Meetingb.dat", "Meetingb.vtd", "booths.dat",
                                                 "vtd.lck", "vtd.que"}));
    ASSERT_TRUE(run([] { view_results(); }));
    // Library had two of three votes and now has both that remain.
    EXPECT_TRUE(find("100%    Library")) << "the tally drops by one";
}

// The closed case comes last because the options file it writes stays for whatever follows. Its
// caller has voted, so only the closing can be what refuses the withdrawal.
TEST_F(Withdrawing, RefusedOrDeclinedChangesNothing) {
    const struct {
        const char* name;
        const char* user;
        const char* options; // nullptr: none
        const char* keys;
        const char* shown;
    } cases[] = {
        {"not voted", "Nan", nullptr, "", "You have not voted on this booth."},
        {"declined", "Night Owl", nullptr, "n", "Withdraw your vote? (Y/N)"},
        {"closed", "Night Owl", "CLOSED=YES\r\nRESULTS=ALWAYS\r\n", "", "This booth is closed."},
    };
    features::current.closing = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::snprintf(OrbUserName, sizeof OrbUserName, "%s", c.user);
        if (c.options) write_file("Meetingb.opt", c.options);
        // Clears the screen, so the text found below belongs to this case and not to the one
        // before.
        OrbClrScr();
        ASSERT_TRUE(withdraw(c.keys));
        EXPECT_TRUE(find(c.shown));
        EXPECT_FALSE(find("Your vote has been withdrawn."));
        EXPECT_EQ(read_file("Meetingb.vtd"), votes);
    }
}

TEST_F(Withdrawing, AFailedRewriteIsReportedAndKeepsTheVotes) {
    // The new votes go to vtd.tmp first. When its sync fails it must not replace the votes file,
    // so the old votes stay and the temporary file is removed.
    booths::fault_seam::fail(booths::fault_seam::Op::sync, "vtd.tmp");
    ASSERT_TRUE(withdraw("y"));
    EXPECT_FALSE(find("Your vote has been withdrawn."));
    EXPECT_TRUE(file_exists("error.log"));
    EXPECT_EQ(read_file("Meetingb.vtd"), votes);
    EXPECT_FALSE(file_exists("vtd.tmp"));
}

TEST_F(Withdrawing, TheMenuOffersItOnlyWhileTheSettingIsOn) {
    // Off comes first because it leaves the votes as they were; the round with the setting on
    // removes one.
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        features::current.withdraw = on;
        features::current.closing = on;
        console.keys.clear();
        // Emptied, so that element 0 below is the first prompt of this round.
        console.seen.clear();
        // With the setting on: W, booth 1, Y, then quit. With it off, W and S are pressed too and
        // must do nothing before Q ends the menu.
        type(on ? "w1\ry\rq" : "wsq");
        ASSERT_TRUE(run([] { menu_loop(); }));
        EXPECT_EQ(read_file("Meetingb.vtd"), on ? "1Ada\r\n1Bob\r\n" : votes);
        const std::string& first = console.seen.at(0).text;
        EXPECT_EQ(first.find("(W)ithdraw a vote") != std::string::npos, on);
        EXPECT_EQ(first.find("Clo(s)e a booth") != std::string::npos, on);
        EXPECT_NE(first.find(on ? "Your Choice (V C R L D S N W A Q):"
                                : "Your Choice (V C R L D N A Q):"),
                  std::string::npos);
    }
}

} // namespace
} // namespace booth_test
