// Where the caller stands (STANDING): the choice their vote holds before the
// question whether to change it, and a booth's closing day on its vote screen.
#include "app/screens/pollwick.h"
#include "app/screens/standing.h"
#include "booth_session.h"

namespace booth_test {
namespace {

// The booth's three choices are numbered from 1, and a vote record is that number directly
// followed by the voter's name. "2Night Owl" is therefore a vote for Cafe.
class Standing : public BoothSession {
  protected:
    void SetUp() override {
        BoothSession::SetUp();
        features::current.standing = true;
        booth.filename = "Meetingb.dat";
        booth.answers = {"Library", "Cafe", "Park"};
        store(booth);
    }
    // The screen when the change question waited for its key, from the menu.
    std::string change_question(const std::string& votes) {
        write_file("Meetingb.vtd", votes);
        console.keys.clear();
        console.seen.clear();
        // The keys run the whole path from the menu: into voting, booth 1, "n" to the change
        // question so that the votes stay as they are, then back out and quit.
        type("v1\rn\rq");
        EXPECT_TRUE(run([] { menu_loop(); }));
        for (const Seen& seen : console.seen)
            if (seen.text.find("change your vote? (Y/N)") != std::string::npos) return seen.text;
        // An empty text means the question never came up. The caller's first assertion then fails,
        // because it looks for the already-voted line in it.
        return {};
    }
    StoredBooth booth;
};

// Only the caller's own records matter, and the first of them in file order wins: 3 before 1 gives
// Park. Number 7 is beyond the three choices, so the caller still counts as having voted but no
// choice is named.
TEST_F(Standing, TheChangeQuestionFollowsTheChoiceTheVoteHolds) {
    const struct {
        const char* name;
        std::string votes;
        const char* shown; // nullptr: no line about the vote
    } cases[] = {
        {"own record among others", "1Ada\r\n2Night Owl\r\n3Bob\r\n", "You voted for Cafe."},
        {"the first of two records counts", "3Night Owl\r\n1Night Owl\r\n", "You voted for Park."},
        {"a record for no choice of the booth", "7Night Owl\r\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string screen = change_question(c.votes);
        ASSERT_NE(screen.find("You have already voted on this booth."), std::string::npos);
        EXPECT_EQ(screen.find("You voted for") != std::string::npos, c.shown != nullptr);
        // A null pointer must not reach find, which would read it as a string.
        if (c.shown) {
            EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
        }
    }
}

TEST_F(Standing, TheVoteLineHasTheHeadersColoursAndTheQuestionFollowsInItsOwn) {
    write_file("Meetingb.vtd", "2Night Owl\r\n");
    select(booth.filename);
    // The scan for the caller's vote runs before the line is shown, as the selection alone does
    // not say whether they voted.
    ASSERT_EQ(voted_yet(), 1);
    OrbClrScr();
    standing::show_own_vote();
    OrbPrintf("\nWould you like to change your vote? (Y/N) ");
    EXPECT_EQ(row(2), "You voted for Cafe.");
    // "You voted for " fills columns 1 to 14, so Cafe takes 15 to 18 and the full stop 19. The
    // question after it starts on row 3 and must not inherit the choice's colour.
    EXPECT_EQ(attr(2, 1), 0x09);
    EXPECT_EQ(attr(2, 15), 0x0D);
    EXPECT_EQ(attr(2, 19), 0x09);
    EXPECT_EQ(attr(3, 1), 0x09) << "the question keeps its colour";
}

// Where callers pick several choices, the caller's whole set; a single
// answer booth names the first record alone, as before.
TEST_F(Standing, ASetIsNamedWhole) {
    // The choices are named in the order of the records, not of the booth: records 3, 1, 2 read
    // Park, Library and Cafe. A record for no choice is dropped without disturbing the wording for
    // the rest.
    const struct {
        const char* name;
        const char* options; // nullptr: none
        const char* votes;
        const char* shown; // nullptr: no line
    } cases[] = {
        {"two", "PICKS=3\r\n", "2Night Owl\r\n1Ada\r\n3Night Owl\r\n",
         "You voted for Cafe and Park."},
        {"three", "PICKS=3\r\n", "3Night Owl\r\n1Night Owl\r\n2Night Owl\r\n",
         "You voted for Park, Library and Cafe."},
        {"one of several", "PICKS=3\r\n", "2Night Owl\r\n", "You voted for Cafe."},
        {"one for no choice", "PICKS=3\r\n", "2Night Owl\r\n7Night Owl\r\n", "You voted for Cafe."},
        {"a single-answer booth", nullptr, "2Night Owl\r\n3Night Owl\r\n", "You voted for Cafe."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the options of the case before, so that the single-answer case really has none.
        // Removing a file that is not there is no error.
        std::filesystem::remove("Meetingb.opt");
        if (c.options) write_file("Meetingb.opt", c.options);
        // Each case runs once with the votes read afresh and once after voted_yet has scanned
        // them. Both ways must name the same set.
        for (const bool scanned : {false, true}) {
            write_file("Meetingb.vtd", c.votes);
            select(booth.filename);
            if (scanned) {
                ASSERT_EQ(voted_yet(), 1);
            }
            OrbClrScr();
            standing::show_own_vote();
            EXPECT_EQ(row(2), c.shown) << scanned;
        }
    }
    write_file("Meetingb.opt", "PICKS=3\r\n");
    write_file("Meetingb.vtd", "2Night Owl\r\n3Night Owl\r\n");
    OrbClrScr();
    standing::show_own_vote();
    const std::vector<std::pair<int, std::uint8_t>> colours = {
        {1, 0x09}, {15, 0x0D}, {19, 0x09}, {24, 0x0D}, {28, 0x09}};
    // In "You voted for Cafe and Park." Cafe starts at column 15, " and " at 19, Park at 24 and
    // the full stop is 28. The joining words go back to the sentence's colour between the choices.
    for (auto [column, colour] : colours) EXPECT_EQ(attr(2, column), colour) << column;
}

TEST_F(Standing, AVoterWhoseNameStartsWithDigitsIsReadWhole) {
    std::strcpy(OrbUserName, "42 Owls");
    // "142 Owls" is choice 1 by "42 Owls". Taking all leading digits as the number would give
    // choice 142 by " Owls" and miss the vote. The second record is the same voter's choice 3,
    // which the first one outranks.
    write_file("Meetingb.vtd", "142 Owls\r\n342 Owls\r\n");
    select(booth.filename);
    EXPECT_EQ(standing::own_vote(), 1) << "read again without a scan";
    ASSERT_EQ(voted_yet(), 1);
    EXPECT_EQ(standing::own_vote(), 1) << "from the scan";
}

TEST_F(Standing, TheVoteScreenShowsTheClosingDay) {
    features::current.closing = true;
    // The header gains the day only when the setting is on and the options file names one. With
    // the setting off, the same CLOSES line leaves the header as it was.
    const struct {
        const char* name;
        bool standing;
        std::string options; // empty: no options file
        const char* header;
    } cases[] = {
        {"closing day", true, "CLOSED=NO\r\nCLOSES=1/15/1997\r\nRESULTS=ALWAYS\r\n",
         "Booth created on 12/21/1996 by Night Owl.  Closes on 1/15/1997."},
        {"none set", true, "CLOSED=NO\r\nRESULTS=ALWAYS\r\n",
         "Booth created on 12/21/1996 by Night Owl."},
        {"no options file", true, "", "Booth created on 12/21/1996 by Night Owl."},
        {"setting off", false, "CLOSED=NO\r\nCLOSES=1/15/1997\r\nRESULTS=ALWAYS\r\n",
         "Booth created on 12/21/1996 by Night Owl."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        features::current.standing = c.standing;
        std::remove("Meetingb.opt");
        if (!c.options.empty()) write_file("Meetingb.opt", c.options);
        select(booth.filename);
        console.keys.clear();
        // The scripted answer lets vote_booth return. Without it the screen would have no key to
        // read.
        line("0");
        ASSERT_TRUE(run([] { vote_booth(); }));
        EXPECT_EQ(row(1), c.header);
        // The question keeps its row whether or not the closing day is added, since the day goes
        // on the header's own line.
        EXPECT_EQ(row(3), "Where should the next meeting be?");
    }
}

TEST_F(Standing, TheClosingDaysColoursAreTheHeaders) {
    features::current.closing = true;
    write_file("Meetingb.opt", "CLOSED=NO\r\nCLOSES=1/15/1997\r\nRESULTS=ALWAYS\r\n");
    select(booth.filename);
    line("0");
    ASSERT_TRUE(run([] { vote_booth(); }));
    ASSERT_EQ(row(1), "Booth created on 12/21/1996 by Night Owl.  Closes on 1/15/1997.");
    // The header up to "Night Owl." is 41 characters, and two blanks follow. "Closes on " then
    // starts at column 44, the day at 54 and the full stop is column 63.
    EXPECT_EQ(attr(1, 44), 0x09); // "Closes on "
    EXPECT_EQ(attr(1, 54), 0x0D); // the day
    EXPECT_EQ(attr(1, 63), 0x09); // "."
}

// A set of long choices breaks between choices, never inside one, so no line
// reaches the last column and the terminal's own wrap never cuts a word.
TEST_F(Standing, ALongSetBreaksBetweenChoices) {
    const std::string a(30, 'A'), b(30, 'B'), c(30, 'C'), d(50, 'D'), e(31, 'E');
    // After the 14 columns of "You voted for ", a choice of 30 ends at column 44. In the last case
    // " and " brings the line to 49, and 31 letters with the full stop would make 81. With ", "
    // instead it would end at 78, so room must be measured with the joining words really used.
    const struct {
        const char* name;
        std::vector<std::string> set;
        std::vector<std::string> rows; // from row 2
    } cases[] = {
        {"all on one line", {"Cafe", "Park"}, {"You voted for Cafe and Park."}},
        {"after a comma and before the last",
         {a, b, c, d},
         {"You voted for " + a + ", " + b + ",", c + " and", d + "."}},
        {"the last fits after a comma's room, not after \" and \"",
         {a, e},
         {"You voted for " + a + " and", e + "."}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        booth.answers = k.set;
        store(booth);
        write_file("Meetingb.opt", "PICKS=4\r\n");
        std::string votes;
        // One record by the caller for each choice, numbered from 1, so the whole set is named in
        // the booth's order.
        for (std::size_t i = 1; i <= k.set.size(); ++i)
            votes += std::to_string(i) + "Night Owl\r\n";
        write_file("Meetingb.vtd", votes);
        select(booth.filename);
        OrbClrScr();
        standing::show_own_vote();
        for (std::size_t i = 0; i < k.rows.size(); ++i)
            EXPECT_EQ(row(static_cast<int>(i) + 2), k.rows[i]);
        // The row after the expected ones must be empty, which shows that no text spilled onto a
        // further line.
        EXPECT_EQ(row(static_cast<int>(k.rows.size()) + 2), "");
    }
    // The last case's: " and" stays light blue, the choice after the break light magenta.
    EXPECT_EQ(attr(2, 45), 0x09);
    EXPECT_EQ(attr(3, 1), 0x0D);
}
} // namespace
} // namespace booth_test
