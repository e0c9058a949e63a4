// Who sees a booth's results: each visibility from the side of a caller who
// has not voted, a voter, the author and the sysop, open and closed; and the
// style that shows counts and bars.
#include "app/booths/options.h"
#include "booth_session.h"

namespace booth_test {
namespace {

// Shows one booth's results to callers of different standing and checks whether the tally appears.
// The votes file holds one vote for Library and one for the second choice, so Library stands at
// 50% whenever the results are shown, and shown() looks for that line. A test sets who may see
// them through the options file, and who is looking through the Orb globals for name and security
// level. Night Owl, the session's own caller, has not voted here.
class Visibility : public BoothSession {
  protected:
    void SetUp() override {
        BoothSession::SetUp();
        features::current.closing = true;
        booth.filename = "Meetingb.dat";
        booth.author = "Ann Author";
        store(booth);
        select(booth.filename);
        write_file("Meetingb.vtd", "1Vic Voter\r\n2Ann Author\r\n");
    }
    // The middle field, the closing date, is left empty, so closed alone decides the state.
    void set_options(booths::Visibility results, bool closed) {
        write_file("Meetingb.opt", booths::options_text({closed, {}, results}));
    }
    // True when the tally is on the screen. That view_results ran to its end is checked apart from
    // it, so hidden results are no failure of the run.
    bool shown() {
        EXPECT_TRUE(run([] { view_results(); }));
        return find("50%     Library").has_value();
    }
    StoredBooth booth;
};

// Each string has one letter for each viewer, in the order of the viewers array. For after_vote on
// an open booth, "NYYY" at v = 0 is N: Nan sees the hidden text on row 10. At v = 1 it is Y, and
// Vic, who has voted, sees the tally.
TEST_F(Visibility, EachModeFromEverySide) {
    // Who sees them, open then closed: a caller who has not voted, a voter,
    // the author, a caller at SYSOP_LEVEL.
    const struct {
        booths::Visibility results;
        const char* open;
        const char* closed;
        const char* hidden_text;
    } cases[] = {
        {booths::Visibility::always, "YYYY", "YYYY", ""},
        {booths::Visibility::after_vote, "NYYY", "YYYY",
         "The results are shown once you have voted."},
        {booths::Visibility::after_close, "NNYY", "YYYY",
         "The results are shown once the booth closes."},
        {booths::Visibility::author, "NNYY", "NNYY", "Only the booth's author sees its results."},
    };
    const char* const viewers[] = {"Nan Newcomer", "Vic Voter", "Ann Author", "Sal Sysop"};
    features::current.sysop_level = 90;
    for (const auto& c : cases) {
        for (const bool closed : {false, true}) {
            set_options(c.results, closed);
            for (std::size_t v = 0; v < 4; ++v) {
                SCOPED_TRACE(std::string(booths::visibility_name(c.results)) +
                             (closed ? " closed, " : " open, ") + viewers[v]);
                std::snprintf(OrbUserName, sizeof OrbUserName, "%s", viewers[v]);
                // Only Sal reaches the sysop level of 90. The others stand one below it, so what
                // they see comes from their vote or their authorship and not from their level.
                OrbSecurityLevel = v == 3 ? 90 : 89;
                const bool expected = (closed ? c.closed : c.open)[v] == 'Y';
                EXPECT_EQ(shown(), expected);
                EXPECT_EQ(row(1), "Booth Author: Ann Author") << "the header either way";
                // Modes that hide nothing have an empty text in the table, which is never
                // compared.
                if (!expected) {
                    EXPECT_EQ(row(10), c.hidden_text);
                }
            }
        }
    }
}

TEST_F(Visibility, ABoothWithoutOptionsTakesTheDefaultADamagedOneShowsNone) {
    // The fixture writes no options file, so this default decides for a caller who has not voted.
    features::current.results = booths::Visibility::always;
    std::snprintf(OrbUserName, sizeof OrbUserName, "%s", "Nan Newcomer");
    EXPECT_TRUE(shown()) << "a seed booth under the door's default";
    write_file("Meetingb.opt", "RESULTS=SOMETIMES\r\n");
    // The default is still to show to everyone, yet a damaged options file hides the results and
    // does not fall back to it.
    EXPECT_FALSE(shown());
    EXPECT_TRUE(file_exists("error.log"));
}

TEST_F(Visibility, AfterAVoteTheQuestionGivesWayToWhyResultsAreHidden) {
    set_options(booths::Visibility::after_close, false);
    line("1");
    // Starts at a value other than the 0 expected, so the check shows that vote_booth returned it.
    std::int16_t result = -1;
    ASSERT_TRUE(run([&] { result = vote_booth(); }));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(find("The results are shown once the booth closes."));
    // The results stay hidden while the booth is open, so asking whether to view them would lead
    // nowhere.
    EXPECT_FALSE(find("view the results now?"));
    // The vote counts although its results are hidden, and it goes after the two already there.
    EXPECT_EQ(read_file("Meetingb.vtd"), "1Vic Voter\r\n2Ann Author\r\n1Night Owl\r\n");
}

TEST_F(Visibility, TheHeaderTellsTheClosingState) {
    write_file("Meetingb.opt", "CLOSED=NO\r\nCLOSES=1/5/1997\r\nRESULTS=ALWAYS\r\n");
    ASSERT_TRUE(shown());
    EXPECT_EQ(row(2), "Created on 12/21/1996  (closes 1/5/1997)");
    set_options(booths::Visibility::always, true);
    ASSERT_TRUE(shown());
    EXPECT_EQ(row(2), "Created on 12/21/1996  (closed)");
    // "Created on 12/21/1996" takes 21 columns and two spaces follow, so the bracket that opens
    // "(closed)" is in column 24.
    EXPECT_EQ(attr(2, 24), 0x09);
    EXPECT_EQ(attr(4, 1), 0x0F) << "the question in its own colour";
}

class CountsStyle : public BoothSession {
  protected:
    void SetUp() override {
        BoothSession::SetUp();
        features::current.style = features::ResultsStyle::counts;
        booth.filename = "Meetingb.dat";
        booth.answers = {"Library", "Cafe", "Park"};
        store(booth);
        select(booth.filename);
    }
    StoredBooth booth;
};

// Two of three votes make 67% and one makes 33%. The bar has 12 cells, so they fill 8 and 4 of
// them. The caller's own choice, Cafe, has a mark before its name: 0xAF with ANSI and > without.
// Without ANSI the unfilled cells are blanks, so the names stay in the same column.
TEST_F(CountsStyle, CountsBarsTheCallersOwnChoiceAndTheTotal) {
    write_file("Meetingb.vtd", "1Ada\r\n2Night Owl\r\n1Bob\r\n");
    const struct {
        int ansi;
        const char* rows[5];
    } cases[] = {
        {1,
         {" 67%      2 \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xB0\xB0\xB0\xB0   Library",
          " 33%      1 \xDB\xDB\xDB\xDB\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0 \xAF Cafe",
          "  0%      0 \xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0   Park", "",
          "Total: 3 votes"}},
        {0,
         {" 67%      2 ########       Library", " 33%      1 ####         > Cafe",
          "  0%      0                Park", "", "Total: 3 votes"}},
    };
    for (const auto& c : cases) {
        OrbAnsiColor = static_cast<std::int16_t>(c.ansi);
        ASSERT_TRUE(run([] { view_results(); }));
        // The three answers begin on row 8, an empty row follows them, and the total is on row 12.
        for (int r = 0; r < 5; ++r) EXPECT_EQ(row(8 + r), c.rows[r]) << "ANSI " << c.ansi;
        // The caller's terminal must print the mark: no control byte in it.
        for (const char ch : row(9))
            EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << "ANSI " << c.ansi;
        if (c.ansi) {
            // The percentage and the count with their spaces take 12 columns. The bar then fills
            // 13 to 24, the mark stands in 26 and the choice begins in 28.
            EXPECT_EQ(attr(8, 13), 0x0D) << "the bar";
            EXPECT_EQ(attr(9, 26), 0x0F) << "the caller's mark";
            EXPECT_EQ(attr(8, 28), 0x09) << "the choice";
        }
    }
}

// The single vote is for the third answer, so row 10 has the full bar of 12 cells, and the total
// says "vote" and not "votes".
TEST_F(CountsStyle, OneVoteIsOneVote) {
    write_file("Meetingb.vtd", "3Ada\r\n");
    ASSERT_TRUE(run([] { view_results(); }));
    EXPECT_EQ(row(10), "100%      1 \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB   Park");
    EXPECT_EQ(row(12), "Total: 1 vote");
}

} // namespace
} // namespace booth_test
