// The results screen: header, whole percentages and the pause.
#include "booth_session.h"

namespace booth_test {
namespace {

// One record per vote, choice numbers in order.
std::string votes_for(const std::vector<int>& votes) {
    // A record is the choice number directly followed by the voter's name, such as "2Voter 1". The
    // running number gives every vote a different voter.
    std::string text;
    int voter = 0;
    for (int vote : votes)
        text += std::to_string(vote) + "Voter " + std::to_string(++voter) + "\r\n";
    return text;
}
// The parentheses matter: they ask for that many copies of the choice, where braces would ask for
// a list of two elements.
std::vector<int> repeated(int choice, int times) {
    return std::vector<int>(static_cast<std::size_t>(times), choice);
}
std::vector<int> joined(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const std::vector<int>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class Results : public BoothSession {
  protected:
    // The booth is only prepared here and not stored, so a test can still change its answers or
    // flags before open_booth writes it.
    void SetUp() override {
        BoothSession::SetUp();
        booth.filename = "Meetingb.dat";
    }
    // The booth is stored and selected before its votes are written. Changes to it after this call
    // do not reach the file that view_results reads.
    void open_booth(const std::vector<int>& votes) {
        store(booth);
        select(booth.filename);
        write_file("Meetingb.vtd", votes_for(votes));
    }
    // False means that the screen waited for a key nobody had queued, which is how a test notices
    // an unexpected pause.
    bool show() {
        return run([] { view_results(); });
    }
    StoredBooth booth;
};

// Two of three votes are 66.7 percent and show as 67%, one of three shows as 33%. The choices
// start on row 8, below seven rows of header.
TEST_F(Results, ShowsHeaderRuleAndShares) {
    open_booth({1, 1, 2});
    ASSERT_TRUE(show());
    EXPECT_STREQ(OrbDoorName, "User is viewing booth results");
    const std::vector<std::string> expected = {"Booth Author: Night Owl",
                                               "Created on 12/21/1996",
                                               "",
                                               "Where should the next meeting be?",
                                               "",
                                               std::string(27, ' ') + "Voting Results",
                                               std::string(79, '\xC4'),
                                               "67%     Library",
                                               "33%     Cafe",
                                               ""};
    for (std::size_t r = 0; r < expected.size(); ++r)
        EXPECT_EQ(row(static_cast<int>(r + 1)), expected[r]) << "row " << r + 1;
    // Each entry is row, column and colour. Column 15 is the first character after "Booth Author:
    // ", column 12 the first after "Created on ", and column 9 on row 8 is where the choice text
    // starts.
    const std::vector<std::tuple<int, int, std::uint8_t>> colours = {
        {1, 1, 0x09},  {1, 15, 0x0F}, {2, 1, 0x09}, {2, 12, 0x0F}, {4, 1, 0x0F},
        {6, 28, 0x0F}, {7, 1, 0x0D},  {8, 1, 0x0F}, {8, 9, 0x09}};
    for (auto [r, column, colour] : colours)
        EXPECT_EQ(attr(r, column), colour) << r << "," << column;
}

TEST_F(Results, AnonymousAuthorIsHidden) {
    booth.anonymous = 1;
    open_booth({1});
    ASSERT_TRUE(show());
    EXPECT_EQ(row(1), "Booth Author: Anonymous");
}

struct ShareCase {
    const char* name;
    int choices;
    std::vector<int> votes;
    std::vector<const char*> shares; // as the rows begin
};
void PrintTo(const ShareCase& c, std::ostream* out) {
    *out << c.name;
}

class ResultShares : public Results, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(ResultShares, AreRoundedHalfUp) {
    const ShareCase& c = GetParam();
    booth.answers = numbered_choices(c.choices);
    open_booth(c.votes);
    ASSERT_TRUE(show());
    for (std::size_t k = 0; k < c.shares.size(); ++k) {
        std::string expected = c.shares[k];
        // The share is padded to the eight characters a tab fills, and the number in the choice
        // text counts from 1 where k counts from 0.
        expected += std::string(8 - expected.size(), ' ') + "Choice " + std::to_string(k + 1);
        EXPECT_EQ(row(static_cast<int>(k) + 8), expected);
    }
}

// The shares are rounded one by one, so they need not add up to 100: 23 of 40 is 57.5 and shows as
// 58%, 17 of 40 is 42.5 and shows as 43%. One of eight, 12.5, becomes 13%. In the last case the
// total is four votes, so each choice shown has 25%.
INSTANTIATE_TEST_SUITE_P(
    Tallies, ResultShares,
    ::testing::Values(
        ShareCase{
            "TwentyThreeOfForty", 2, joined({repeated(1, 23), repeated(2, 17)}), {"58%", "43%"}},
        ShareCase{"ThirtyVotesSplitFifteenTenFive",
                  3,
                  joined({repeated(1, 15), repeated(2, 10), repeated(3, 5)}),
                  {"50%", "33%", "17%"}},
        ShareCase{"OneEachNeedNotAddUp", 3, {1, 2, 3}, {"33%", "33%", "33%"}},
        ShareCase{"OneOfEight", 2, joined({{1}, repeated(2, 7)}), {"13%", "88%"}},
        ShareCase{"ChoiceWithoutVotes", 2, {2, 2}, {"0%", "100%"}},
        // Votes for 9 (no such choice here) and 25 (no choice at all) count in the total.
        ShareCase{"VotesForNoShownChoiceCountInTheTotal", 2, {1, 9, 25, 2}, {"25%", "25%"}}));

TEST_F(Results, NoVotesSayNoVotesYet) {
    // An absent votes file and an empty one have to look alike: no shares from row 8 on, and the
    // message on row 10.
    for (bool votes_file : {false, true}) {
        SCOPED_TRACE(votes_file ? "empty votes file" : "no votes file");
        store(booth);
        select(booth.filename);
        if (votes_file) write_file("Meetingb.vtd", "");
        ASSERT_TRUE(show());
        EXPECT_EQ(row(8), "");
        EXPECT_EQ(row(10), "No votes yet.");
        EXPECT_EQ(attr(10, 1), 0x0D);
        // The next round stores the booth again, so the index is removed for it to start without
        // this round's record.
        std::filesystem::remove("booths.dat");
    }
}

struct PauseCase {
    const char* name;
    int ansi;
    std::string row_21; // once the 14th choice is shown
};
void PrintTo(const PauseCase& c, std::ostream* out) {
    *out << c.name;
}

class ResultPause : public Results, public ::testing::WithParamInterface<PauseCase> {};

// Seven header rows and 13 choices fill the screen down to row 20, so the pause stands on row 21.
// The only vote is for choice 14, which gives it 100% and all the others 0%.
TEST_P(ResultPause, ComesBeforeTheFourteenthChoice) {
    OrbAnsiColor = static_cast<std::int16_t>(GetParam().ansi);
    booth.answers = numbered_choices(14);
    open_booth({14});
    line();
    ASSERT_TRUE(show());
    ASSERT_EQ(console.seen.size(), 1u);
    EXPECT_NE(console.seen[0].text.find("0%      Choice 13\nPress enter for more..."),
              std::string::npos);
    EXPECT_EQ(row(20), "0%      Choice 13");
    EXPECT_EQ(row(21), GetParam().row_21);
}

// With ANSI the pause text is blanked and the choice takes its place from column 1. In plain mode
// the choice follows the 23 characters of the text: "100%" ends in column 27 and the tab goes on
// to column 33, hence five blanks instead of four.
INSTANTIATE_TEST_SUITE_P(Modes, ResultPause,
                         ::testing::Values(PauseCase{"AnsiBlanksThePauseText", 1,
                                                     "100%    Choice 14"},
                                           PauseCase{"PlainGoesOnAfterIt", 0,
                                                     "Press enter for more...100%     Choice 14"}));

// The limit from the other side: 13 choices end on row 20 and need no pause. No key is queued, so
// a pause would make show() return false.
TEST_F(Results, ThirteenChoicesShowNoPause) {
    booth.answers = numbered_choices(13);
    open_booth({13});
    ASSERT_TRUE(show()) << "paused";
    EXPECT_EQ(row(20), "100%    Choice 13");
}

// A name is selected for which no file was stored. The screen itself still ends normally, and the
// failure shows only in the message and the log.
TEST_F(Results, UnreadableDefinitionIsReported) {
    select("Gone.dat");
    ASSERT_TRUE(show());
    EXPECT_EQ(find("Error.  See ERROR.LOG"), (Position{3, 1}));
    EXPECT_EQ(attr(3, 1), 0x09);
    EXPECT_NE(read_file("error.log").find("code 884"), std::string::npos);
}

} // namespace
} // namespace booth_test
