// The walk through the booths not yet voted on.
#include "booth_session.h"

namespace booth_test {
namespace {

const char* const question = "Vote on this booth? (Yes/No/Abort)";
const char* const all_voted = "All available booths have been voted on.";

class Walk : public BoothSession {
  protected:
    // "First", "Second" and "Third"; the caller has voted on "Second".
    void SetUp() override {
        BoothSession::SetUp();
        for (const char* subject : {"First", "Second", "Third"}) {
            StoredBooth booth;
            booth.subject = subject;
            // The file is named after the subject's first letter, giving F.dat, S.dat and T.dat,
            // so the subjects have to start with different letters.
            booth.filename = std::string(1, subject[0]) + ".dat";
            store(booth);
        }
        write_file("S.vtd", "1Night Owl\r\n");
    }
    // The keys queued have to fit exactly: too few make run return false, too many are reported as
    // left over. However the walk ends, by abort or by error too, no booth may stay selected.
    void walk() {
        ASSERT_TRUE(run([] { vote_new(); })) << "keys ran out";
        EXPECT_TRUE(console.keys.empty()) << "keys left over";
        EXPECT_STREQ(data_filename, "");
        EXPECT_STREQ(vtd_file, "");
    }
};

TEST_F(Walk, OffersEachUnvotedBoothAndVotesOnRequest) {
    type("n"); // First: skipped
    type("y"); // Third: vote
    line("2");
    type("y"); // see the results
    line();    // the walk's pause
    walk();
    EXPECT_FALSE(file_exists("F.vtd"));
    EXPECT_EQ(read_file("T.vtd"), "2Night Owl\r\n");
    EXPECT_EQ(read_file("S.vtd"), "1Night Owl\r\n");

    // console.seen has one screen for each key read. Index 0 is the question for "First", so index
    // 1 is the screen when the question for "Third" was answered.
    std::vector<std::string> at_third = rows_of(console.seen.at(1).text);
    // "N" puts the next unvoted booth right below the question.
    EXPECT_EQ(std::vector<std::string>(at_third.begin(), at_third.begin() + 5),
              (std::vector<std::string>{"First", question, "Third", question, ""}));
    // The last screen kept is the one at the walk's pause, with the results still on it. The final
    // message then stands on row 1 because the screen is cleared after that pause.
    EXPECT_NE(console.seen.back().text.find("Voting Results"), std::string::npos);
    EXPECT_NE(console.seen.back().text.find("Press enter to continue."), std::string::npos);
    EXPECT_EQ(row(1), all_voted);
    EXPECT_EQ(attr(1, 1), 0x09);
}

TEST_F(Walk, AbortedVoteGoesOnWithTheNextBooth) {
    type("y");
    line("0");
    line();    // the walk's pause
    type("n"); // Third
    walk();
    // The keys read so far are "y", "0" and Enter, so index 3 is the screen at the walk's pause,
    // where the abort has to be visible still.
    EXPECT_NE(console.seen.at(3).text.find("Aborted!"), std::string::npos);
    EXPECT_EQ(row(1), "Third");
    EXPECT_EQ(attr(1, 1), 0x0F);
    EXPECT_EQ(row(2), question);
    // Answering "n" does not clear the screen, so the final message comes right below the question
    // for "Third".
    EXPECT_EQ(row(3), all_voted);
    EXPECT_FALSE(file_exists("F.vtd"));
}

TEST_F(Walk, AbortEndsTheWalkWithoutTheFinalMessage) {
    type("xa"); // other keys are ignored
    walk();
    EXPECT_EQ(row(1), "First");
    EXPECT_EQ(row(2), question);
    EXPECT_EQ(row(3), "");
    EXPECT_FALSE(find(all_voted));
}

TEST_F(Walk, BoothsVotedOnAndNamesThatAreNoBoothFilesAreNotOffered) {
    write_file("F.vtd", "2Night Owl\r\n");
    // The caller's record comes second here, so a check of the first voter alone would still offer
    // "Third".
    write_file("T.vtd", "1Ada\r\n1Night Owl\r\n");
    append_file("booths.dat", crlf({"Bad", "../F.dat"}));
    // No keys are queued, so offering even one booth would run out of keys and fail in walk().
    walk();
    EXPECT_EQ(row(1), all_voted);
    EXPECT_EQ(row(2), "");
}

TEST_F(Walk, MissingIndexIsLoggedAndReported) {
    std::filesystem::remove("booths.dat");
    walk();
    EXPECT_EQ(row(3), "Error. See ERROR.LOG");
    EXPECT_EQ(attr(3, 1), 0x09);
    EXPECT_NE(read_file("error.log").find("code 1236"), std::string::npos);
}

} // namespace
} // namespace booth_test
