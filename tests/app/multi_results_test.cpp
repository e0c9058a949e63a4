// Results of booths whose callers pick several choices: each choice's share
// of the voters and the number of voters, in both styles; and how the one
// pass over the votes file counts odd and damaged files.
#include "app/booths/ballots.h"
#include "app/booths/options.h"
#include "booth_session.h"

namespace booth_test {
namespace {

using namespace std::literals;

// ---- The count over the votes file ----------------------------------------

struct BallotCase {
    const char* name;
    std::string_view votes; // the votes file
    int picks;
    std::int64_t records, voters, other;
    std::vector<std::int64_t> counts; // choices 1-4
};
void PrintTo(const BallotCase& c, std::ostream* out) {
    *out << c.name;
}

class Ballots : public BoothSession, public ::testing::WithParamInterface<BallotCase> {};

TEST_P(Ballots, CountEachCallerOnceAndEachChoiceOncePerCaller) {
    const BallotCase& c = GetParam();
    write_file("Meetingb.vtd", c.votes);
    const booths::Ballots got = booths::count_ballots("Meetingb.vtd", c.picks, 4);
    EXPECT_TRUE(got.found);
    EXPECT_TRUE(got.whole);
    EXPECT_EQ(got.records, c.records);
    EXPECT_EQ(got.voters, c.voters);
    EXPECT_EQ(got.other, c.other);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(got.counts[k], c.counts[k]) << "choice " << k + 1;
    for (std::size_t k = 4; k < booths::choices_max; ++k) EXPECT_EQ(got.counts[k], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Ballots,
    ::testing::Values(
        BallotCase{"SetsOfDifferentSizes",
                   "1Ann\r\n2Ann\r\n2Bob\r\n1Cy\r\n2Cy\r\n3Cy\r\n",
                   3,
                   6,
                   3,
                   0,
                   {2, 3, 1, 0}},
        BallotCase{"ACallersRecordsNeedNotStandTogether",
                   "1Ann\r\n2Bob\r\n3Ann\r\n4Bob\r\n",
                   2,
                   4,
                   2,
                   0,
                   {1, 1, 1, 1}},
        // A damaged file: the same choice twice counts once, the rest for none.
        BallotCase{"AChoiceRepeatedCountsOnce",
                   "2Ann\r\n2Ann\r\n2Ann\r\n1Bob\r\n",
                   3,
                   4,
                   2,
                   2,
                   {1, 1, 0, 0}},
        // More records than picks: the first picks choices in the file count.
        BallotCase{"RecordsPastThePicksCountForNoChoice",
                   "4Ann\r\n3Ann\r\n2Ann\r\n1Ann\r\n",
                   2,
                   4,
                   1,
                   2,
                   {0, 0, 1, 1}},
        // A number for no choice takes no pick; its caller still voted.
        BallotCase{"ANumberForNoChoiceTakesNoPick",
                   "9Ann\r\n0Ann\r\n1Ann\r\n2Ann\r\nBob\r\n",
                   2,
                   5,
                   2,
                   3,
                   {1, 1, 0, 0}},
        BallotCase{"BlankLinesAndATornTailAreNoRecords",
                   "1Ann\r\n\r\n   \r\n2Ann\r\n3Bob\0\0"sv,
                   3,
                   2,
                   1,
                   0,
                   {1, 1, 0, 0}},
        BallotCase{
            "NamesDifferInCaseAndSpaces", "1Ann\r\n1ann\r\n1Ann \r\n", 3, 3, 3, 0, {3, 0, 0, 0}},
        BallotCase{"LineFeedsAloneReadTheSame", "1Ann\n2Ann\n1Bob", 2, 3, 2, 0, {2, 1, 0, 0}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(BoothSession, BallotsOfNoFileAreNotFound) {
    EXPECT_FALSE(booths::count_ballots("Meetingb.vtd", 2, 4).found);
    EXPECT_FALSE(booths::count_ballots("../x.vtd", 2, 4).found);
}

// The caller's own picks, as their records hold them, a name that begins
// with digits included (the seed's record "27of9" is 7of9's vote for 2).
TEST_F(BoothSession, BallotsMarkTheCallersOwnPicks) {
    write_file("Meetingb.vtd", "1Ann\r\n3Night Owl\r\n4Ann\r\n1Night Owl\r\n27of9\r\n37of9\r\n");
    const struct {
        const char* own;
        std::uint32_t marked;
    } cases[] = {{"Night Owl", 0b0101}, {"Ann", 0b1001}, {"7of9", 0b0110}, {"Zed", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(booths::count_ballots("Meetingb.vtd", 3, 4, c.own).own, c.marked) << c.own;
}

// ---- The results screen ------------------------------------------------------

class MultiResults : public BoothSession {
  protected:
    void SetUp() override {
        BoothSession::SetUp();
        features::current.closing = true;
        booth.filename = "Meetingb.dat";
        booth.answers = {"Library", "Cafe", "Park", "Town hall"};
        store(booth);
        select(booth.filename);
        write_file("Meetingb.opt", "CLOSED=NO\r\nRESULTS=ALWAYS\r\nPICKS=3\r\n");
    }
    bool show() {
        return run([] { view_results(); });
    }
    StoredBooth booth;
};

// Four voters, Night Owl (the caller) among them: 2, 4, 1 and 1 of them
// picked each choice; the shares are of the voters and pass 100 together.
constexpr const char* four_voters =
    "1Ann\r\n2Ann\r\n2Bob\r\n1Cy\r\n2Cy\r\n3Cy\r\n2Night Owl\r\n4Night Owl\r\n";

TEST_F(MultiResults, ShowEachChoicesShareOfTheVotersAndHowManyVoted) {
    write_file("Meetingb.vtd", four_voters);
    const std::string total = "Total: 4 voters, up to 3 choices each";
    const struct {
        const char* name;
        features::ResultsStyle style;
        int ansi;
        std::vector<std::string> rows; // from row 8
    } cases[] = {
        {"percent, ANSI",
         features::ResultsStyle::percent,
         1,
         {"50%     Library", "100%    Cafe", "25%     Park", "25%     Town hall", "", total}},
        {"percent, plain",
         features::ResultsStyle::percent,
         0,
         {"50%     Library", "100%    Cafe", "25%     Park", "25%     Town hall", "", total}},
        {"counts, ANSI",
         features::ResultsStyle::counts,
         1,
         {" 50%      2 \xDB\xDB\xDB\xDB\xDB\xDB\xB0\xB0\xB0\xB0\xB0\xB0   Library",
          "100%      4 \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB \xAF Cafe",
          " 25%      1 \xDB\xDB\xDB\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0   Park",
          " 25%      1 \xDB\xDB\xDB\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0 \xAF Town hall", "",
          total}},
        {"counts, plain",
         features::ResultsStyle::counts,
         0,
         {" 50%      2 ######         Library", "100%      4 ############ > Cafe",
          " 25%      1 ###            Park", " 25%      1 ###          > Town hall", "", total}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        features::current.style = c.style;
        OrbAnsiColor = static_cast<std::int16_t>(c.ansi);
        ASSERT_TRUE(show());
        EXPECT_EQ(row(6), std::string(27, ' ') + "Voting Results");
        for (std::size_t r = 0; r < c.rows.size(); ++r)
            EXPECT_EQ(row(static_cast<int>(r) + 8), c.rows[r]) << "row " << r + 8;
        EXPECT_EQ(row(14), "");
        if (!c.ansi) continue;
        // The seed's colours: shares white, choices light blue, bars light
        // magenta, the total white.
        const bool counts = c.style == features::ResultsStyle::counts;
        EXPECT_EQ(attr(8, 1), 0x0F);
        EXPECT_EQ(attr(8, counts ? 28 : 9), 0x09);
        if (counts) {
            EXPECT_EQ(attr(8, 13), 0x0D);
        }
        EXPECT_EQ(attr(13, 1), 0x0F);
        EXPECT_EQ(attr(13, 30), 0x0F);
    }
}

// Without booth options the picks count while MULTI_ANSWER is on, as on
// the vote screen; with it off the records are shares of the votes.
TEST_F(MultiResults, WithoutBoothOptionsFollowMultiAnswer) {
    features::current.closing = false;
    write_file("Meetingb.vtd", four_voters);
    features::current.multi_answer = true;
    ASSERT_TRUE(show());
    EXPECT_EQ(row(9), "100%    Cafe");
    EXPECT_EQ(row(13), "Total: 4 voters, up to 3 choices each");
    features::current.multi_answer = false;
    ASSERT_TRUE(show());
    EXPECT_EQ(row(9), "50%     Cafe");
    EXPECT_FALSE(find("Total").has_value());
}

TEST_F(MultiResults, OneVoterIsOneVoter) {
    write_file("Meetingb.vtd", "3Ada\r\n1Ada\r\n");
    for (const auto style : {features::ResultsStyle::percent, features::ResultsStyle::counts}) {
        features::current.style = style;
        ASSERT_TRUE(show());
        EXPECT_EQ(row(13), "Total: 1 voter, up to 3 choices each");
    }
}

// A damaged file counts each caller for at most the picks, each choice once.
TEST_F(MultiResults, ADamagedFileNeverCountsACallerTwiceForAChoice) {
    features::current.style = features::ResultsStyle::counts;
    write_file("Meetingb.vtd", "2Ann\r\n2Ann\r\n1Ann\r\n3Ann\r\n4Ann\r\n9Bob\r\n");
    ASSERT_TRUE(show());
    EXPECT_EQ(row(8).substr(0, 11), " 50%      1");
    EXPECT_EQ(row(9).substr(0, 11), " 50%      1");
    EXPECT_EQ(row(10).substr(0, 11), " 50%      1");
    EXPECT_EQ(row(11).substr(0, 11), "  0%      0");
    EXPECT_EQ(row(13), "Total: 2 voters, up to 3 choices each");
}

TEST_F(MultiResults, NoRecordSaysNoVotesYet) {
    for (bool votes_file : {false, true}) {
        SCOPED_TRACE(votes_file ? "empty votes file" : "no votes file");
        if (votes_file) write_file("Meetingb.vtd", "\r\n");
        ASSERT_TRUE(show());
        EXPECT_EQ(row(10), "No votes yet.");
        EXPECT_FALSE(find("Total").has_value());
    }
}

// Hidden results stay hidden, and a caller with a set of picks has voted.
TEST_F(MultiResults, ResultsAfterTheVoteFollowTheCallersSet) {
    write_file("Meetingb.opt", "CLOSED=NO\r\nRESULTS=AFTER_VOTE\r\nPICKS=2\r\n");
    std::strcpy(OrbUserName, "Vic Voter");
    write_file("Meetingb.vtd", "1Ann\r\n2Ann\r\n");
    ASSERT_TRUE(show());
    EXPECT_TRUE(find("The results are shown once you have voted.").has_value());
    EXPECT_FALSE(find("Total").has_value());
    append_file("Meetingb.vtd", "2Vic Voter\r\n3Vic Voter\r\n");
    ASSERT_TRUE(show());
    EXPECT_EQ(row(9), "100%    Cafe");
    EXPECT_EQ(row(13), "Total: 2 voters, up to 2 choices each");
}

// The pause before the 14th choice comes as in a booth of one answer; the
// total then scrolls the screen by a row.
TEST_F(MultiResults, PauseBeforeTheFourteenthChoice) {
    booth.answers = numbered_choices(15);
    write_file(booth.filename, definition_bytes(booth));
    write_file("Meetingb.vtd", "14Ann\r\n15Ann\r\n");
    line();
    ASSERT_TRUE(show());
    ASSERT_EQ(console.seen.size(), 1u);
    EXPECT_EQ(rows_of(console.seen[0].text)[19], "0%      Choice 13");
    EXPECT_EQ(rows_of(console.seen[0].text)[20].substr(0, 23), "Press enter for more...");
    EXPECT_EQ(row(20), "100%    Choice 14");
    EXPECT_EQ(row(21), "100%    Choice 15");
    EXPECT_EQ(row(23), "Total: 1 voter, up to 3 choices each");
}

} // namespace
} // namespace booth_test
