// Moderation (MODERATE): a caller's new booth waits for the sysop's approval,
// seen meanwhile by its author and the sysop alone; and the most booths a
// caller may hold open (MAX_OPEN_BOOTHS).
#include "app/screens/moderation.h"
#include "app/screens/pollwick.h"
#include "booth_session.h"

namespace booth_test {
namespace {

// Runs the booth screens against real files with scripted keys and checks who may see, number,
// vote on and approve a booth that awaits approval, then how many open booths a caller may hold. A
// booth that needs approval has a mark, a .pnd file beside its .dat file, and the tests follow
// that mark from creation to approval or deletion. The caller is global state, so a test changes
// it, queues keys, runs a screen and then reads the rows, the files or the screens recorded on the
// way. Keys left from an earlier step would feed the next screen, which is why they are cleared
// first.
class Moderating : public BoothSession {
  protected:
    void SetUp() override {
        BoothSession::SetUp();
        features::current.moderate = true;
        features::current.sysop_level = 50;
    }
    // Makes someone else the caller in mid-test. Name and level are set before the approving flag
    // is worked out, because the flag belongs to the new caller; setting the two globals alone
    // would leave it as it was for the previous one.
    void as(const char* user, std::int16_t level = 0) {
        std::snprintf(OrbUserName, sizeof OrbUserName, "%s", user);
        OrbSecurityLevel = level;
        features::current.approving = features::caller_is_sysop();
    }
    // Creates "Meeting place" with one choice, as the caller now.
    std::int16_t create(const std::string& subject = "Meeting place") {
        console.keys.clear();
        // The empty last line ends the list of choices, so the booth has the single choice
        // "Library".
        lines({subject, "Where should the next meeting be?", "Library", ""});
        type("nnyn"); // no additions, not anonymous, save, no vote now
        // Stays -1 if the screen never returns a value, which keeps such a run apart from the 0
        // that a failed creation gives.
        std::int16_t result = -1;
        EXPECT_TRUE(run([&] { result = create_booth(); }));
        return result;
    }
    // The listing's rows 1-3 without ANSI, as the caller now sees them.
    std::vector<std::string> listing() {
        console.keys.clear();
        OrbAnsiColor = 0;
        OrbClrScr();
        EXPECT_TRUE(run([] { list_booth(); }));
        return {row(1), row(2), row(3)};
    }
};

// The same two booths are listed to five callers. The author sees the pending one marked with a
// question mark, and so do Bob at level 50, the sysop level, and Sam Sysop at level 0. Ada at 49
// falls one short, and "night owl" is not the author because the case of the name counts. The
// heading explains the question mark only to callers who have a marked booth in their list.
TEST_F(Moderating, ACallersBoothIsListedToItsAuthorAndTheSysopAlone) {
    StoredBooth first;
    first.filename = "First.dat";
    first.subject = "First";
    first.author = "Ada";
    store(first);
    as("Night Owl");
    create();
    EXPECT_TRUE(find("Your booth is listed to others once the sysop approves it."));
    EXPECT_EQ(colour_of("Your booth is listed to others"), 0x09);
    ASSERT_TRUE(file_exists("Meetingb.pnd"));
    const struct {
        const char* user;
        std::int16_t level;
        std::vector<std::string> rows;
    } cases[] = {
        {"Night Owl",
         0,
         {"Booth#  Booth Subject   ? unapproved", "1       First", "2       Meeting place ?"}},
        {"Sam Sysop",
         0,
         {"Booth#  Booth Subject   ? unapproved", "1       First", "2       Meeting place ?"}},
        {"Bob",
         50,
         {"Booth#  Booth Subject   ? unapproved", "1       First", "2       Meeting place ?"}},
        {"Ada", 49, {"Booth#  Booth Subject", "1       First", ""}},
        {"night owl", 0, {"Booth#  Booth Subject", "1       First", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        as(c.user, c.level);
        EXPECT_EQ(listing(), c.rows);
    }
    // Once approved, every caller sees it, unmarked.
    ASSERT_EQ(moderation::approve(session_caller(), "Meetingb.dat"), booths::Code::none);
    // Approval consists of the mark going away; the listing below then shows the booth to Ada
    // without the question mark or its heading.
    EXPECT_FALSE(file_exists("Meetingb.pnd"));
    as("Ada");
    EXPECT_EQ(listing(), (std::vector<std::string>{"Booth#  Booth Subject", "1       First",
                                                   "2       Meeting place"}));
}

// The first booth is made by a caller at the sysop level, the second by a plain caller with the
// setting off. The directory must then hold the two definitions and booths.dat but no .pnd file.
TEST_F(Moderating, BoothsOfTheSysopOrWithoutTheSettingNeedNoApproval) {
    as("Bob", 50);
    create("Sysop's booth");
    EXPECT_FALSE(find("approves it"));
    features::current.moderate = false;
    as("Night Owl");
    create();
    EXPECT_EQ(names(), (std::vector<std::string>{"Meetingb.dat", "Sysopasb.dat", "booths.dat"}));
    // A mark is read only with the setting: the booth is listed to all.
    write_file("Meetingb.pnd", "");
    as("Ada");
    EXPECT_EQ(listing()[1], "1       Sysop's booth");
    EXPECT_EQ(listing()[2], "2       Meeting place");
}

// Leaving a booth out of the list must also close the gap in the numbers. Meeting place was
// created first, yet Ada has Later as number 1, and typing 1 must select Later.dat; a number
// counted over the hidden booth would pick the wrong file.
TEST_F(Moderating, OthersNumberAndWalkWithoutThePendingBooth) {
    as("Night Owl");
    create();
    StoredBooth later;
    later.filename = "Later.dat";
    later.subject = "Later";
    later.author = "Ada";
    store(later);
    as("Ada");
    ASSERT_EQ(listing()[1], "1       Later");
    console.keys.clear();
    line("1");
    ASSERT_TRUE(run([] { get_filename(1); }));
    EXPECT_STREQ(data_filename, "Later.dat");

    console.keys.clear();
    console.seen.clear();
    // One key answers for one booth, so a second booth offered to Ada would need a key that isn't
    // there. Night Owl, who sees both booths, gets two keys below.
    type("n");
    ASSERT_TRUE(run([] { vote_new(); }));
    EXPECT_FALSE(find("Meeting place"));
    EXPECT_TRUE(find("Later"));
    as("Night Owl");
    console.keys.clear();
    type("nn");
    OrbClrScr();
    ASSERT_TRUE(run([] { vote_new(); }));
    EXPECT_TRUE(find("Meeting place"));
}

TEST_F(Moderating, TheSysopApprovesFromTheMenu) {
    as("Night Owl");
    create();
    const struct {
        const char* user;
        std::int16_t level;
        bool offered;
    } cases[] = {{"Night Owl", 0, false}, {"Bob", 50, true}};
    // Night Owl has to come first: Bob's pass removes the mark, and after it the check that a
    // caller without the rights leaves it in place would have nothing to look at.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        as(c.user, c.level);
        console.keys.clear();
        console.seen.clear();
        type("p1\ry\rq"); // below the rights, each key only redraws the menu
        EXPECT_TRUE(run([] { menu_loop(); }));
        const std::string& menu = console.seen.at(0).text;
        EXPECT_EQ(menu.find("A(p)prove a booth") != std::string::npos, c.offered);
        EXPECT_EQ(menu.find(c.offered ? "Your Choice (V C R L D N P A Q):"
                                      : "Your Choice (V C R L D N A Q):") != std::string::npos,
                  true);
        EXPECT_EQ(file_exists("Meetingb.pnd"), !c.offered);
        // The message has gone from the screen once the menu is drawn again, so it is looked for
        // in the screens recorded during the run.
        EXPECT_EQ(std::any_of(console.seen.begin(), console.seen.end(),
                              [](const Seen& seen) {
                                  return seen.text.find("The booth is approved.") !=
                                         std::string::npos;
                              }),
                  c.offered);
    }
    // A second approval finds nothing to approve.
    select("Meetingb.dat");
    OrbClrScr();
    ASSERT_TRUE(run([] { approve_booth(); }));
    EXPECT_TRUE(find("This booth needs no approval."));
}

// If the mark cannot be written, the booth would stand without one and be listed to everybody.
// Creation therefore has to remove the definition file again, and the log names that file, not the
// mark.
TEST_F(Moderating, AMarkThatCannotBeMadeTakesTheBoothBack) {
    as("Night Owl");
    booths::fault_seam::fail(booths::fault_seam::Op::sync, "Meetingb.pnd");
    EXPECT_EQ(create(), 0);
    booths::fault_seam::clear_faults();
    EXPECT_TRUE(find("Error.  See ERROR.LOG"));
    EXPECT_NE(read_file("error.log").find("Meetingb.dat unwritable: code 408"), std::string::npos);
    EXPECT_EQ(listing()[1], "") << "no booth listed unmoderated";
    EXPECT_FALSE(file_exists("Meetingb.dat"));
}

// A mark that outlived its booth would hold back a later booth given the same file name.
TEST_F(Moderating, DeletionTakesTheMarkWithTheBooth) {
    as("Night Owl");
    create();
    ASSERT_EQ(booths::delete_booth_files(session_caller(), "Meetingb.dat").code,
              booths::Code::none);
    EXPECT_FALSE(file_exists("Meetingb.pnd"));
}

// Gives Night Owl two open booths and Ada one, with a limit of two, so that one caller stands at
// the limit and the other below it.
class OpenBooths : public BoothSession {
  protected:
    void SetUp() override {
        BoothSession::SetUp();
        features::current.max_open_booths = 2;
        features::current.sysop_level = 50;
        for (const char* name : {"One", "Two", "Three"}) {
            StoredBooth booth;
            booth.filename = std::string(name) + ".dat";
            booth.subject = name;
            // The std::string makes this a comparison of the text; two const char pointers would
            // be compared by address.
            booth.author = name == std::string("Three") ? "Ada" : "Night Owl";
            store(booth);
        }
    }
};

// The limit counts the caller's own open booths and refuses when the count has reached it: Night
// Owl's 2 of 2 is refused, but with One closed the count is 1 and the dialogue starts. The sysop
// level lifts the limit, and a limit of 0 has a wording of its own, as "0 open booths" would make
// no sense to the caller.
TEST_F(OpenBooths, CreationSaysSoBeforeTheDialogueStarts) {
    const struct {
        const char* name;
        int most;
        const char* user;
        std::int16_t level;
        bool closed_one;     // "One" closed by hand
        const char* refusal; // nullptr: the dialogue starts
    } cases[] = {
        {"two open of two", 2, "Night Owl", 0, false,
         "You already have 2 open booths, as many as you may have."},
        {"one of them closed", 2, "Night Owl", 0, true, nullptr},
        {"one of one", 1, "Ada", 0, false,
         "You already have 1 open booth, as many as you may have."},
        {"others' booths do not count", 2, "Ada", 0, false, nullptr},
        {"the sysop's rights", 2, "Night Owl", 50, false, nullptr},
        {"none allowed", 0, "Bob", 0, false, "Callers may not open booths of their own."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        features::current.max_open_booths = c.most;
        // The closing setting goes on just for the case with a closed booth, and the options file
        // of the case before is removed, so that no case inherits a closed One.
        features::current.closing = c.closed_one;
        std::remove("One.opt");
        if (c.closed_one) write_file("One.opt", "CLOSED=YES\r\nRESULTS=ALWAYS\r\n");
        std::snprintf(OrbUserName, sizeof OrbUserName, "%s", c.user);
        OrbSecurityLevel = c.level;
        console.keys.clear();
        line(); // Enter alone at the subject, where the dialogue starts
        ASSERT_TRUE(run([] { create_booth(); }));
        if (c.refusal) {
            EXPECT_EQ(row(1), c.refusal);
            EXPECT_EQ(colour_of(c.refusal), 0x09);
            EXPECT_FALSE(find("Enter a brief description"));
        } else {
            EXPECT_TRUE(find("Booth creation aborted!"));
        }
    }
}

} // namespace
} // namespace booth_test
