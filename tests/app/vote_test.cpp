// Casting a vote: the booth's screen, the prompt, an added choice, a change.
#include "booth_session.h"

namespace booth_test {
namespace {

// Holds the booth in memory until open_booth() writes it out. A test edits the booth first; edits
// made afterwards serve just to build the expected file bytes.
class Voting : public BoothSession {
  protected:
    void SetUp() override {
        BoothSession::SetUp();
        booth.filename = "Meetingb.dat";
        booth.add_answer = 1;
    }
    void open_booth() {
        store(booth);
        select(booth.filename);
    }
    // Runs vote_booth() on the keys queued beforehand, so a test must queue its whole dialogue
    // first. Too few keys and leftover keys both fail the test, which pins the exact number of
    // questions asked. The result stays -1 if vote_booth() never returned.
    std::int16_t vote() {
        std::int16_t result = -1;
        EXPECT_TRUE(run([&] { result = vote_booth(); })) << "keys ran out";
        EXPECT_TRUE(console.keys.empty()) << "keys left over";
        return result;
    }
    StoredBooth booth;
};

TEST_F(Voting, ShowsTheBoothAndAppendsTheVote) {
    open_booth();
    line("2");
    type("y");
    EXPECT_EQ(vote(), 1);
    // A record is the choice's number with the caller's name directly after it, ended by CR LF.
    EXPECT_EQ(read_file("Meetingb.vtd"), "2Night Owl\r\n");
    EXPECT_STREQ(OrbDoorName, "Voting!");
    EXPECT_EQ(row(1), "Booth created on 12/21/1996 by Night Owl.");
    // Each pair is a column where the colour changes. "Booth created on " fills columns 1 to 17,
    // so the date starts at 18, "by" at 29, the name at 32 and the closing period at 41, right
    // after the nine characters of "Night Owl".
    const std::vector<std::pair<int, std::uint8_t>> header_colours = {
        {1, 0x09}, {18, 0x0D}, {29, 0x09}, {32, 0x0D}, {41, 0x09}};
    for (auto [column, colour] : header_colours) EXPECT_EQ(attr(1, column), colour) << column;
    EXPECT_EQ(row(3), "Where should the next meeting be?");
    EXPECT_EQ(attr(3, 1), 0x0F);
    EXPECT_EQ(row(6), "1       Library");
    EXPECT_EQ(row(7), "2       Cafe");
    // The offer to add takes the number after the last stored answer: two answers make it 3.
    EXPECT_EQ(row(8), "3       Add your own choice.");
    EXPECT_EQ(attr(8, 1), 0x0F);
    EXPECT_EQ(attr(8, 9), 0x0D);
    EXPECT_EQ(row(10), "Cast your vote, or 0 to abort: 2");
    EXPECT_EQ(row(13), "Would you like to view the results now? (Y/N)");
    EXPECT_EQ(attr(13, 1), 0x09);
}

TEST_F(Voting, AnonymousAuthorIsHidden) {
    booth.anonymous = 1;
    open_booth();
    line("1");
    type("n");
    // The answer to the results question becomes the return value: 1 for "y" in the test above, 0
    // for "n" here.
    EXPECT_EQ(vote(), 0);
    EXPECT_EQ(row(1), "Booth created on 12/21/1996 by ANONYMOUS.");
    EXPECT_EQ(read_file("Meetingb.vtd"), "1Night Owl\r\n");
}

// open_booth() is left out, so nothing is stored or selected. The empty directory listing shows
// that vote_booth() then creates no file, not even an error log.
TEST_F(Voting, NoSelectionShowsNothing) {
    EXPECT_EQ(vote(), 0);
    EXPECT_TRUE(names().empty());
}

struct PromptCase {
    const char* name;
    int choices;
    int add_answer;
    std::vector<std::string> answers;
    int stored; // the vote recorded; 0: aborted
};
void PrintTo(const PromptCase& c, std::ostream* out) {
    *out << c.name;
}

class VotePrompt : public Voting, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(VotePrompt, AcceptsExactlyTheItemsShown) {
    const PromptCase& c = GetParam();
    booth.answers = numbered_choices(c.choices);
    booth.add_answer = c.add_answer;
    open_booth();
    // The keys are used up in queue order, so the Enter for the pause has to come before the
    // answers to the prompt.
    if (c.choices >= 17) line(); // the pause before the 17th choice
    lines(c.answers);
    // The results question follows a recorded vote but not an abort. A key queued for it after an
    // abort would be left over and fail vote().
    if (c.stored) type("n");
    EXPECT_EQ(vote(), 0);
    if (c.stored) {
        EXPECT_EQ(read_file("Meetingb.vtd"), std::to_string(c.stored) + "Night Owl\r\n");
        // A recorded vote keeps the booth selected, while aborting at the prompt clears the
        // selection.
        EXPECT_STREQ(data_filename, "Meetingb.dat");
    } else {
        EXPECT_FALSE(file_exists("Meetingb.vtd"));
        EXPECT_EQ(colour_of("Aborted!"), 0x0D);
        EXPECT_STREQ(data_filename, "");
    }
}

// Refused answers are followed by one that ends the prompt. With 19 choices, 20 is refused
// although additions are allowed, so no twentieth item is on offer. "05" is taken as the abort,
// not as a vote for 5.
INSTANTIATE_TEST_SUITE_P(
    Answers, VotePrompt,
    ::testing::Values(PromptCase{"EmptyLetterAndTooLargeAskAgain", 3, 0, {"", "x", "4", "3"}, 3},
                      PromptCase{"DigitThenLetterCountsAsTheDigit", 9, 0, {"7x"}, 7},
                      PromptCase{"TwoDigits", 12, 0, {"12"}, 12},
                      PromptCase{"NineteenChoicesOfferNoAddition", 19, 1, {"20", "19"}, 19},
                      PromptCase{"TwentyChoicesAcceptTwenty", 20, 0, {"21", "20"}, 20},
                      PromptCase{"NoChoicesAcceptOnlyAbort", 0, 0, {"1", "0"}, 0},
                      PromptCase{"ZeroAborts", 2, 1, {"0"}, 0},
                      PromptCase{"LeadingZeroAborts", 9, 1, {"05"}, 0}));

// The upper edge for additions: 18 stored choices still offer number 19, whereas the case with 19
// stored choices offers nothing more. Giving up the text must leave the definition file byte for
// byte as it was.
TEST_F(Voting, EighteenChoicesOfferTheNineteenthAsAnAddition) {
    booth.answers = numbered_choices(18);
    open_booth();
    line(); // the pause
    line("19");
    line(); // Enter alone at "Your choice: "
    EXPECT_EQ(vote(), 0);
    EXPECT_EQ(row(3), "Your choice:");
    EXPECT_EQ(read_file("Meetingb.dat"), definition_bytes(booth));
}

struct PauseCase {
    const char* name;
    int ansi;
    const char* above_choice_17; // the row above choice 17 when the prompt comes
};
void PrintTo(const PauseCase& c, std::ostream* out) {
    *out << c.name;
}

class VoteChoicePause : public Voting, public ::testing::WithParamInterface<PauseCase> {};

// The console keeps the screen as it stood at each key. Entry 0 is therefore the pause and entry 1
// the first key at the prompt.
TEST_P(VoteChoicePause, ComesBeforeTheSeventeenthChoice) {
    OrbAnsiColor = static_cast<std::int16_t>(GetParam().ansi);
    booth.answers = numbered_choices(17);
    open_booth();
    line(); // the pause
    line("1");
    type("n");
    EXPECT_EQ(vote(), 0);
    std::vector<std::string> at_pause = rows_of(console.seen.at(0).text);
    // rows_of() counts from 0 and row() from 1. Choice 1 stands on row 6, so choice 16 is on row
    // 21, which is index 20.
    EXPECT_EQ(at_pause.at(20), "16      Choice 16");
    EXPECT_EQ(at_pause.at(21), "Press enter for more...");
    std::vector<std::string> at_prompt = rows_of(console.seen.at(1).text);
    // Choice 17 is looked up by its text because its row depends on the mode: with ANSI off the
    // pause text stays and pushes it one row down.
    auto choice_17 = std::find(at_prompt.begin(), at_prompt.end(), "17      Choice 17");
    ASSERT_NE(choice_17, at_prompt.end());
    EXPECT_EQ(*(choice_17 - 1), GetParam().above_choice_17);
}

INSTANTIATE_TEST_SUITE_P(Modes, VoteChoicePause,
                         ::testing::Values(
                             // The pause text is blanked and choice 17 takes its row.
                             PauseCase{"Ansi", 1, "16      Choice 16"},
                             PauseCase{"Plain", 0, "Press enter for more..."}));

// The lower edge of the pause. No extra Enter is queued, so a pause here would take a key meant
// for the prompt and upset the dialogue.
TEST_F(Voting, SixteenChoicesShowNoPause) {
    booth.answers = numbered_choices(16);
    open_booth();
    line("16");
    type("n");
    EXPECT_EQ(vote(), 0);
    EXPECT_EQ(read_file("Meetingb.vtd"), "16Night Owl\r\n");
}

TEST_F(Voting, AddedChoiceIsAppendedCleanAndVotedFor) {
    booth.answers = numbered_choices(5);
    open_booth();
    line("6");
    // The hex escape ends before the "s", which is no hex digit, so an ESC byte sits inside the
    // word. It must not reach the file, where the choice is expected as plain "Pasta".
    line("Pa\x1bsta");
    type("yn"); // save the option, no results
    EXPECT_EQ(vote(), 0);
    booth.answers.push_back("Pasta");
    EXPECT_EQ(read_file("Meetingb.dat"), definition_bytes(booth));
    EXPECT_EQ(read_file("Meetingb.vtd"), "6Night Owl\r\n");
    const Seen& typing = console.seen.at(2); // the first key of the added choice
    // "Your choice: " is 13 characters long, so typing starts in column 14. A field of 50 cells
    // then ends in column 63, the cell checked below.
    EXPECT_EQ(typing.cursor, (Position{3, 14}));
    EXPECT_EQ(rows_of(typing.text).at(0), booth.question);
    EXPECT_EQ(attr(3, 63), 0x1F); // the field's last cell
}

TEST_F(Voting, ChoiceAddedByAnotherNodeMeanwhileDoesNotTakeTheVote) {
    booth.answers = numbered_choices(5);
    open_booth();
    line("6");
    line("Pasta");
    type("yn");
    // Keys count from 0: "6" is key 0, its Enter key 1 and the "P" key 2. The other choice thus
    // arrives after this caller has picked number 6 but before "Pasta" is saved.
    console.on_key = [](std::size_t key) {
        if (key == 2) append_file("Meetingb.dat", "Soup\r\n"); // while "Pasta" is typed
    };
    EXPECT_EQ(vote(), 0);
    booth.answers.push_back("Soup");
    booth.answers.push_back("Pasta");
    EXPECT_EQ(read_file("Meetingb.dat"), definition_bytes(booth));
    // "Soup" has become choice 6, so the vote must follow "Pasta" to 7 instead of keeping the
    // number shown on the screen.
    EXPECT_EQ(read_file("Meetingb.vtd"), "7Night Owl\r\n");
}

TEST_F(Voting, GivingUpTheAddedChoiceRecordsNothing) {
    // Two ways to give up: Enter with no text, and a typed choice that is then declined at the
    // save question.
    for (const char* keys : {"\r", "Pasta\rn"}) {
        SCOPED_TRACE(keys);
        // Without clearing, the "Aborted!" of the first pass could satisfy the search in the
        // second.
        OrbClrScr();
        open_booth();
        line("3");
        type(keys);
        EXPECT_EQ(vote(), 0);
        EXPECT_EQ(colour_of("Aborted!"), 0x09);
        EXPECT_EQ(read_file("Meetingb.dat"), definition_bytes(booth));
        EXPECT_FALSE(file_exists("Meetingb.vtd"));
        // Unlike a 0 at the vote prompt, giving up the added choice leaves the booth selected.
        EXPECT_STREQ(data_filename, "Meetingb.dat");
        // open_booth() stores the booth again on the next pass, so the index of this pass is
        // removed first.
        std::filesystem::remove("booths.dat");
    }
}

TEST_F(Voting, SecondVoteChangesTheFirstInPlace) {
    open_booth();
    // Written after open_booth(), with other voters on both sides of the caller, so the check also
    // covers the order of the records.
    write_file("Meetingb.vtd", "1Ada\r\n3Night Owl\r\n2Bob\r\n");
    line("2");
    type("n");
    EXPECT_EQ(vote(), 0);
    EXPECT_EQ(read_file("Meetingb.vtd"), "1Ada\r\n2Night Owl\r\n2Bob\r\n");
    EXPECT_FALSE(file_exists("vtd.tmp"));
}

struct FailureCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and name their
    // files outright.
    void (*arrange)();
    const char* text;
    int rows_below_prompt; // where the text stands; 0: the screen's row 3
    std::uint8_t colour;
    bool results_asked;
};
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class VoteFailures : public Voting, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(VoteFailures, AreShownInTheirColour) {
    const FailureCase& c = GetParam();
    open_booth();
    // Starts each case as a change of an existing vote. arrange() runs afterwards, so it can
    // remove or replace this file.
    write_file("Meetingb.vtd", "1Night Owl\r\n");
    c.arrange();
    line("2");
    if (c.results_asked) type("y");
    std::int16_t result = -1;
    // Calls run() directly because vote() would reject leftover keys: with an unreadable
    // definition the prompt never comes and the queued "2" stays unread.
    ASSERT_TRUE(run([&] { result = vote_booth(); }));
    EXPECT_EQ(result, c.results_asked ? 1 : 0);
    std::optional<Position> prompt = find("Cast your vote");
    std::optional<Position> shown = find(c.text);
    ASSERT_TRUE(shown) << testing_support::screen_text();
    if (c.rows_below_prompt == 0) {
        EXPECT_FALSE(prompt);
        EXPECT_EQ(*shown, (Position{3, 1}));
    } else {
        ASSERT_TRUE(prompt);
        EXPECT_EQ(*shown, (Position{prompt->row + c.rows_below_prompt, 1}));
    }
    EXPECT_EQ(attr(shown->row, shown->column), c.colour);
    EXPECT_EQ(find("Would you like to view the results now?").has_value(), c.results_asked);
}

INSTANTIATE_TEST_SUITE_P(
    Files, VoteFailures,
    ::testing::Values(FailureCase{"DefinitionUnreadable",
                                  [] { std::filesystem::remove("Meetingb.dat"); },
                                  "Error.  See ERROR.LOG", 0, 0x09, false},
                      FailureCase{"VotesNotAppended",
                                  [] {
                                      std::filesystem::remove("Meetingb.vtd");
                                      // With the votes file gone this is a first vote, so the lock
                                      // failure strikes the append rather than a change.
                                      booths::fault_seam::fail(booths::fault_seam::Op::lock,
                                                               "Meetingb.vtd");
                                  },
                                  "Error.  See ERROR.LOG", 2, 0x09, false},
                      // Neither a first vote nor a change: it could be a second record.
                      FailureCase{"VotesUnreadable",
                                  [] {
                                      std::filesystem::remove("Meetingb.vtd");
                                      std::filesystem::create_directory("Meetingb.vtd");
                                  },
                                  "Error.  See ERROR.LOG", 3, 0x09, false},
                      // A left-over file is removed; a directory cannot be. A
                      // change that keeps the record's length needs no work
                      // file, so this one is from 12 to 2.
                      FailureCase{"WorkFileInTheWayBlocksTheChange",
                                  [] {
                                      write_file("Meetingb.vtd", "12Night Owl\r\n");
                                      std::filesystem::create_directory("vtd.tmp");
                                  },
                                  "Error.  See ERROR.LOG", 3, 0x0F, true}));

TEST_F(Voting, AddedChoiceThatCannotBeSavedIsReportedThenAborted) {
    booth.answers = numbered_choices(5);
    open_booth();
    // Set after open_booth(), so the fault meets the saving of the added choice and not the test's
    // own setup.
    booths::fault_seam::fail(booths::fault_seam::Op::write, "Meetingb.dat");
    line("6");
    line("Pasta");
    type("y");
    EXPECT_EQ(vote(), 0);
    std::optional<Position> error = find("Error.  See ERROR.LOG");
    ASSERT_TRUE(error);
    EXPECT_EQ(attr(error->row, 1), 0x09);
    // The error is followed by the abort two rows below it. No vote may be stored, since number 6
    // would point at a choice the definition does not hold.
    EXPECT_EQ(find("Aborted!"), (Position{error->row + 2, 1}));
    EXPECT_FALSE(file_exists("Meetingb.vtd"));
    EXPECT_NE(read_file("error.log").find("code 848"), std::string::npos);
}

struct ChangeCase {
    const char* name;
    booths::fault_seam::Op op;
    const char* path;
    const char* text; // printed where the cursor stands
    const char* code;
};
void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

class ChangeFailures : public Voting, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeFailures, KeepTheVotesAndShowTheirOwnText) {
    const ChangeCase& c = GetParam();
    open_booth();
    write_file("Meetingb.vtd", "1Night Owl\r\n");
    booths::fault_seam::fail(c.op, c.path);
    // Called without the voting screen before it, so the cursor is still at the top and the
    // message lands on row 1.
    EXPECT_EQ(change_vote(2), 0);
    // The two expected texts differ just in the blanks after "Error.", two in one and one in the
    // other, so the whole row is compared.
    EXPECT_EQ(row(1), c.text);
    EXPECT_EQ(attr(1, 1), 0x09);
    EXPECT_EQ(read_file("Meetingb.vtd"), "1Night Owl\r\n");
    EXPECT_NE(read_file("error.log").find(c.code), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ChangeFailures,
    ::testing::Values(ChangeCase{"VotesUnreadable", booths::fault_seam::Op::read, "Meetingb.vtd",
                                 "Error.  See ERROR.LOG", "code 1181"},
                      ChangeCase{"NewVotesNotWritten", booths::fault_seam::Op::rename, "vtd.tmp",
                                 "Error. See ERROR.LOG", "code 1192"}));

} // namespace
} // namespace booth_test
