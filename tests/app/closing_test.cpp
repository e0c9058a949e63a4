// Closing a booth by hand and by its closing day: what a closed booth still
// does (list, results, deletion) and what it refuses.
#include "booth_session.h"

namespace booth_test {
namespace {

// Drives the booth procedures with typed keys and checks the screen, the files in the scratch
// directory and the log. Closing starts each test with one stored and selected booth, which the
// tests close through close_booth or by writing Meetingb.opt themselves, then probe with a vote.
// Creating starts with no booth and follows the questions that produce an options file. The
// feature settings are globals read by the procedures, so a test sets them before the call they
// are meant to affect.
const std::string closed_options = "CLOSED=YES\r\nRESULTS=ALWAYS\r\n";

class Closing : public BoothSession {
  protected:
    // The booth allows added choices, so that a closed booth leaving its definition file unchanged
    // proves something. It must be stored before it is selected.
    void SetUp() override {
        BoothSession::SetUp();
        features::current.closing = true;
        booth.filename = "Meetingb.dat";
        booth.add_answer = 1;
        store(booth);
        select(booth.filename);
    }
    // Tries to vote for choice 1 and tells whether the booth refused. Keys left over from an
    // earlier attempt are dropped first. This is not a mere query: on an open booth the vote is
    // cast and written to Meetingb.vtd.
    bool refused_vote() {
        console.keys.clear();
        line("1");
        type("n");
        EXPECT_TRUE(run([] { vote_booth(); }));
        return find("This booth is closed.").has_value();
    }
    StoredBooth booth;
};

TEST_F(Closing, TheAuthorClosesAndTheBoothTakesNoMoreVotes) {
    EXPECT_FALSE(refused_vote());
    EXPECT_EQ(read_file("Meetingb.vtd"), "1Night Owl\r\n");
    type("y");
    ASSERT_TRUE(run([] { close_booth(); }));
    EXPECT_TRUE(find("The booth is closed."));
    EXPECT_EQ(read_file("Meetingb.opt"), closed_options);
    EXPECT_TRUE(refused_vote());
    EXPECT_EQ(colour_of("This booth is closed."), 0x09);
    EXPECT_EQ(read_file("Meetingb.vtd"), "1Night Owl\r\n");
    // The definition file is compared whole, so a choice appended by the refused attempt would
    // show up here.
    EXPECT_EQ(read_file("Meetingb.dat"), definition_bytes(booth)) << "no choice added either";
    type("y");
    ASSERT_TRUE(run([] { close_booth(); }));
    EXPECT_TRUE(find("This booth is already closed."));
}

// Each case starts from an open booth. The stored author is Night Owl and the fixture's sysop is
// Sam Sysop; Ada is neither, so only her level decides: 0 is refused, and 50, equal to the
// setting, is enough.
TEST_F(Closing, OnlyTheAuthorOrTheSysopMayClose) {
    const struct {
        const char* user;
        std::int16_t level;
        bool closes;
    } cases[] = {
        {"night owl", 0, false},                    // names compare exactly
        {"Ada", 0, false},       {"Ada", 50, true}, // SYSOP_LEVEL
        {"Sam Sysop", 0, true},  {"Night Owl", 0, true},
    };
    features::current.sysop_level = 50;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        // Without this, a file left by a case that closed the booth would count for the next one.
        std::remove("Meetingb.opt");
        std::snprintf(OrbUserName, sizeof OrbUserName, "%s", c.user);
        OrbSecurityLevel = c.level;
        console.keys.clear();
        // Clears a refusal message left by the previous case, which the search below could
        // otherwise find.
        OrbClrScr();
        type("y");
        ASSERT_TRUE(run([] { close_booth(); }));
        EXPECT_EQ(file_exists("Meetingb.opt"), c.closes);
        EXPECT_EQ(find("You are not the author of this booth.").has_value(), !c.closes);
    }
}

TEST_F(Closing, NoAtTheQuestionLeavesItOpen) {
    type("n");
    ASSERT_TRUE(run([] { close_booth(); }));
    EXPECT_FALSE(file_exists("Meetingb.opt"));
    EXPECT_FALSE(refused_vote());
}

TEST_F(Closing, AClosingDayEndsAtMidnightByTheDoorsClock) {
    // CLOSED=NO leaves the date as the only thing that can close the booth.
    write_file("Meetingb.opt", "CLOSED=NO\r\nCLOSES=12/21/1996\r\nRESULTS=ALWAYS\r\n");
    clock.set_time({1996, 12, 21, 6, 23, 59, 59});
    EXPECT_FALSE(refused_vote()) << "the last second of the day";
    // Removes the vote just cast, so that the file's absence at the end shows the second attempt
    // wrote nothing.
    std::remove("Meetingb.vtd");
    clock.advance(host::Millis(1000));
    EXPECT_TRUE(refused_vote()) << "midnight";
    EXPECT_FALSE(file_exists("Meetingb.vtd"));
}

TEST_F(Closing, AClosedBoothIsMarkedInTheListingAndPassedByTheWalk) {
    StoredBooth other = booth;
    other.filename = "Other.dat";
    other.subject = "Other place";
    store(other);
    write_file("Meetingb.opt", closed_options);
    // The ANSI listing puts two booths on a row, the plain one a single booth, so the second booth
    // moves from row 2 to row 3.
    for (const int ansi : {1, 0}) {
        OrbAnsiColor = static_cast<std::int16_t>(ansi);
        ASSERT_TRUE(run([] { list_booth(); }));
        if (ansi) {
            EXPECT_EQ(row(1), "Booth#  Booth Subject           Booth#  Booth Subject   * closed");
            EXPECT_EQ(row(2), "1       Meeting place *         2       Other place");
            // The subject starts in column 9 and takes 13 cells, up to column 21; after one space
            // the star stands in column 23.
            EXPECT_EQ(attr(2, 23), 0x09);
        } else {
            EXPECT_EQ(row(1), "Booth#  Booth Subject   * closed");
            EXPECT_EQ(row(2), "1       Meeting place *");
            EXPECT_EQ(row(3), "2       Other place");
        }
    }
    // The loop ends with colour off, so the walk runs in plain mode.
    type("a");
    ASSERT_TRUE(run([] { vote_new(); }));
    EXPECT_EQ(row(1), "Other place") << "the closed booth is not offered";
}

// The file still says CLOSED=YES, yet the vote is taken, and the listing drops both the star and
// its legend.
TEST_F(Closing, WithTheSettingOffTheBoothIsOpenAndUnmarked) {
    write_file("Meetingb.opt", closed_options);
    features::current = {};
    ASSERT_TRUE(run([] { list_booth(); }));
    EXPECT_EQ(row(1), "Booth#  Booth Subject           Booth#  Booth Subject");
    EXPECT_EQ(row(2), "1       Meeting place");
    EXPECT_FALSE(refused_vote());
    EXPECT_EQ(read_file("Meetingb.opt"), closed_options) << "kept for when it is on again";
}

// An unreadable value counts as closed rather than open. The vote is tried twice to show that the
// second refusal adds no further log line.
TEST_F(Closing, ADamagedOptionsFileHoldsTheBoothClosedWithOneLogLine) {
    write_file("Meetingb.opt", "CLOSED=PERHAPS\r\n");
    EXPECT_TRUE(refused_vote());
    EXPECT_TRUE(refused_vote());
    EXPECT_EQ(read_file("error.log"),
              "12/21/1996 - Night Owl - Meetingb.opt damaged, booth held closed: code 1300\r\n");
}

TEST_F(Closing, DeletionTakesTheOptionsFileWithTheBooth) {
    write_file("Meetingb.opt", closed_options);
    features::current = {}; // whatever the settings
    ASSERT_TRUE(run([] { delete_booth(1); }));
    // An empty directory means the index went too, along with the definition and options files of
    // its only booth.
    EXPECT_EQ(names(), std::vector<std::string>{});
}

TEST_F(Closing, AFailedWriteIsReported) {
    // A directory holding this name makes the save fail, because it cannot be opened for writing
    // as a file.
    std::filesystem::create_directory("Meetingb.otp");
    type("y");
    ASSERT_TRUE(run([] { close_booth(); }));
    EXPECT_TRUE(find("Error.  See ERROR.LOG"));
    EXPECT_EQ(read_file("error.log"),
              "12/21/1996 - Night Owl - Meetingb.opt unwritable: code 1310\r\n");
    EXPECT_FALSE(file_exists("Meetingb.opt"));
}

// Separate from Closing so that no booth or options file exists beforehand.
class Creating : public BoothSession {};

TEST_F(Creating, TheAuthorChoosesVisibilityAndClosingDay) {
    // With closing off, a setting other than `always` still brings the visibility question, but no
    // date question; with `always` neither is asked. The fixture's clock stands at 12/21/1996, so
    // in the first case 2/30 fails as no real day, 12/20 as past, and 12/21 is accepted.
    const struct {
        const char* name;
        bool closing;
        booths::Visibility fallback;
        std::vector<std::string> keys; // after the anonymity question
        const char* options;           // nullptr: no file
        bool date_refused;
    } cases[] = {
        {"a day asked again until it is one from today on",
         true,
         booths::Visibility::always,
         {"c", "2/30/1996\r", "12/20/1996\r", "12/21/1996\r"},
         "CLOSED=NO\r\nCLOSES=12/21/1996\r\nRESULTS=AFTER_CLOSE\r\n",
         true},
        {"enter alone takes the setting's visibility and no day",
         true,
         booths::Visibility::after_vote,
         {"\r", "\r"},
         "CLOSED=NO\r\nRESULTS=AFTER_VOTE\r\n",
         false},
        {"visibility without closing asks no day",
         false,
         booths::Visibility::author,
         {"a"},
         "CLOSED=NO\r\nRESULTS=ALWAYS\r\n",
         false},
        {"settings off: no file", false, booths::Visibility::always, {}, nullptr, false},
        {"an upper-case letter picks as its lower case does",
         true,
         booths::Visibility::always,
         {"V", "\r"},
         "CLOSED=NO\r\nRESULTS=AFTER_VOTE\r\n",
         false},
        {"a letter overrides the setting's visibility",
         false,
         booths::Visibility::after_close,
         {"U"},
         "CLOSED=NO\r\nRESULTS=AUTHOR\r\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        features::current.closing = c.closing;
        features::current.results = c.fallback;
        // Every case creates Food.dat again, so the last one's files must go. The bare names work
        // because the scratch directory is the working directory.
        for (const std::string& name : names()) std::filesystem::remove_all(name);
        console.keys.clear();
        lines({"Food", "What for lunch?", "Soup", ""});
        type("nn");
        for (const std::string& keys : c.keys) type(keys);
        type("yn");
        ASSERT_TRUE(run([] { create_booth(); }));
        // Together with run returning true, this pins the number of questions: one too few leaves
        // keys over, one too many runs out of them.
        EXPECT_TRUE(console.keys.empty());
        EXPECT_TRUE(file_exists("Food.dat"));
        if (c.options)
            EXPECT_EQ(read_file("Food.opt"), c.options);
        else
            EXPECT_FALSE(file_exists("Food.opt"));
        EXPECT_EQ(find("That is not a date from today on.").has_value(), c.date_refused);
    }
}

TEST_F(Creating, TheQuestionsAsTheAuthorSeesThem) {
    features::current.closing = true;
    lines({"Food", "What for lunch?", ""});
    type("nn");
    type("u");
    line();
    type("n");
    ASSERT_TRUE(run([] { create_booth(); }));
    EXPECT_EQ(row(12),
              "Who may see the results?  (A)nyone  (V)oters  after (C)losing  a(U)thor only");
    EXPECT_EQ(row(13), "Press a letter, or enter alone for anyone:");
    EXPECT_EQ(row(14), "Closing date (M/D/YYYY), or enter alone for none:");
    // The prompt fills columns 1 to 49 and a space follows, so the entry field begins at column
    // 51, in white on blue.
    EXPECT_EQ(attr(14, 51), 0x1F) << "the field";
    EXPECT_FALSE(file_exists("Food.dat")) << "not saved";
}

TEST_F(Creating, ThePromptNamesTheSettingsVisibility) {
    const struct {
        booths::Visibility fallback;
        const char* prompt;
    } cases[] = {
        {booths::Visibility::always, "Press a letter, or enter alone for anyone:"},
        {booths::Visibility::after_vote, "Press a letter, or enter alone for voters:"},
        {booths::Visibility::after_close, "Press a letter, or enter alone for after closing:"},
        {booths::Visibility::author, "Press a letter, or enter alone for author only:"},
    };
    features::current.closing = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        features::current.results = c.fallback;
        console.keys.clear();
        lines({"Food", "What for lunch?", ""});
        type("nn\r");
        line();
        // Declining to save leaves no Food.dat behind, so the same subject can be entered in each
        // case without clearing the directory.
        type("n");
        ASSERT_TRUE(run([] { create_booth(); }));
        EXPECT_EQ(row(13), c.prompt);
    }
}

} // namespace
} // namespace booth_test
