// A damaged options file fails closed: whatever the damage, the booth takes
// no vote, change, withdrawal or added choice, shows its results only to its
// author and the sysop, is listed as closed, and the log hears of it once.
// No rewrite from the booth screens puts defaults in its place.
#include <sys/stat.h>
#include <unistd.h>

#include <tuple>

#include "app/booths/options.h"
#include "app/screens/booth_screen.h"
#include "booth_session.h"
#include "support/case_name.h"

namespace booth_test {
namespace {

using namespace std::string_literals;

// What the author chose: closed, results for the author alone.
const std::string chosen = "CLOSED=YES\r\nRESULTS=AUTHOR\r\n";

struct Damage {
    const char* name;
    void (*make)();
};

using testing_support::PrintTo;

// Each entry spoils Meetingb.opt in its own way. NulTail begins with two whole, valid lines, so
// only the 25 NUL bytes give it away. NameTwice has well-formed lines that contradict each other.
// OverLongLine puts 10 + 60 = 70 characters before the line end. Link leads to a sound file that
// says open and always visible, so following it would open the booth.
const Damage damages[] = {
    {"Empty", [] { write_file("Meetingb.opt", ""); }},
    {"NulTail", [] { write_file("Meetingb.opt", chosen + std::string(25, '\0')); }},
    {"CutMidLine", [] { write_file("Meetingb.opt", "CLOSED=YES\r\nRESULTS=AUT"); }},
    {"NameTwice", [] { write_file("Meetingb.opt", "CLOSED=YES\r\nCLOSED=NO\r\n"); }},
    {"OverLongLine",
     [] { write_file("Meetingb.opt", "CLOSED=YES" + std::string(60, ' ') + "\r\n"); }},
    {"Link", [] { ASSERT_EQ(::symlink("Elsewhere.opt", "Meetingb.opt"), 0); }},
    {"Fifo", [] { ASSERT_EQ(::mkfifo("Meetingb.opt", 0600), 0); }},
    {"Directory", [] { std::filesystem::create_directory("Meetingb.opt"); }},
};

class DamagedOptions : public BoothSession {
  protected:
    // The base SetUp comes first, then the changes this fixture makes to its state. Closing and
    // withdrawal are switched on so that a refusal can only come from the damaged options.
    void SetUp() override {
        BoothSession::SetUp();
        features::current.closing = true;
        features::current.withdraw = true;
        features::current.sysop_level = 90;
        booth.filename = "Meetingb.dat";
        booth.author = "Ann Author";
        // Offers the item for an added choice; without it the "3" typed in the test would be
        // refused for the wrong reason.
        booth.add_answer = 1;
        store(booth);
        select(booth.filename);
        write_file("Meetingb.vtd", votes);
        write_file("Elsewhere.opt", "CLOSED=NO\r\nRESULTS=ALWAYS\r\n");
    }
    // Changes the caller in mid-test. A refused operation may leave typed keys unread, and old
    // text would still satisfy find(), so both keys and screen are emptied here.
    void as(const char* user, std::int16_t level = 0) {
        std::snprintf(OrbUserName, sizeof OrbUserName, "%s", user);
        OrbSecurityLevel = level;
        console.keys.clear();
        OrbClrScr();
    }
    // The two stored votes name different choices, so results that are shown give Library 1 of 2,
    // or 50%. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    bool results_shown() {
        EXPECT_TRUE(run([] { view_results(); }));
        return find("50%     Library").has_value();
    }
    std::size_t log_lines() {
        const std::string log = file_exists("error.log") ? read_file("error.log") : "";
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
    }
    // One record per line: the number of the choice, then the voter's name with nothing between.
    const std::string votes = "1Vic Voter\r\n2Ann Author\r\n";
    StoredBooth booth;
};

class EachDamage : public DamagedOptions, public ::testing::WithParamInterface<Damage> {};

TEST_P(EachDamage, HoldsTheBoothClosedAndItsResultsHidden) {
    GetParam().make();

    // Nan has no vote on file, so this tries a first vote through an added choice. Neither the
    // votes nor the definition may change by a byte.
    as("Nan Newcomer");
    lines({"3", "Park"}); // the added choice's item, its text
    type("y");
    ASSERT_TRUE(run([] { vote_booth(); }));
    EXPECT_TRUE(find("This booth is closed."));
    EXPECT_EQ(read_file("Meetingb.vtd"), votes);
    EXPECT_EQ(read_file("Meetingb.dat"), definition_bytes(booth)) << "no choice added";

    // Vic does have a vote on file, so there is something to withdraw and the refusal cannot be
    // for want of one.
    as("Vic Voter");
    EXPECT_TRUE(booth_screen::selected_booth_closed()) << "the gate before a change";
    type("y");
    ASSERT_TRUE(run([] { withdraw_vote(); }));
    EXPECT_TRUE(find("This booth is closed."));
    EXPECT_EQ(read_file("Meetingb.vtd"), votes);

    // Ann gets in as the author and Sal because 90 reaches sysop_level. Sam has level 0, so his
    // level cannot be what admits him. Vic shows that having voted is not enough.
    for (const auto& [viewer, level, shown] : {std::tuple{"Nan Newcomer", 0, false},
                                               {"Vic Voter", 0, false},
                                               {"Ann Author", 0, true},
                                               {"Sal Sysop", 90, true},
                                               {"Sam Sysop", 0, true}}) {
        as(viewer, static_cast<std::int16_t>(level));
        EXPECT_EQ(results_shown(), shown) << viewer;
        if (!shown) {
            EXPECT_TRUE(find("The results are hidden until the sysop repairs this booth."))
                << viewer;
        }
    }

    as("Ann Author");
    ASSERT_TRUE(run([] { list_booth(); }));
    EXPECT_EQ(row(2), "1       Meeting place *");
    type("y");
    ASSERT_TRUE(run([] { close_booth(); }));
    EXPECT_FALSE(find("The booth is closed."));
    EXPECT_FALSE(file_exists("Meetingb.otp"));
    // A write that followed the symbolic link would have changed this file instead of
    // Meetingb.opt.
    EXPECT_EQ(read_file("Elsewhere.opt"), "CLOSED=NO\r\nRESULTS=ALWAYS\r\n");

    EXPECT_EQ(log_lines(), 1u) << "one line for every view of the session";
    EXPECT_NE(read_file("error.log").find("Meetingb.opt damaged, booth held closed: code 1300\r\n"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(DamagedOptions, EachDamage, ::testing::ValuesIn(damages),
                         testing_support::CaseName());

// A writer that changes one option keeps the others as it read them, so it
// must not write over a file it could not read; the sysop's repair may.
TEST_F(DamagedOptions, OnlyARepairWritesOverTheDamage) {
    const std::string damaged = chosen + std::string(25, '\0');
    write_file("Meetingb.opt", damaged);
    // The default options would replace the author's choice, so the call must report failure and
    // leave the damaged bytes as they were.
    EXPECT_EQ(booths::write_options(session_caller(), "Meetingb.dat", {}),
              booths::Code::write_options);
    EXPECT_EQ(read_file("Meetingb.opt"), damaged);
    EXPECT_FALSE(file_exists("Meetingb.otp"));
    const booths::BoothOptions repaired{true, {}, booths::Visibility::author};
    EXPECT_EQ(booths::write_options(session_caller(), "Meetingb.dat", repaired,
                                    booths::OverDamaged::replace),
              booths::Code::none);
    // The repaired options say the same as the chosen text, so an exact match shows that the NUL
    // tail is gone and nothing else was added.
    EXPECT_EQ(read_file("Meetingb.opt"), chosen);
    EXPECT_EQ(booths::read_options(session_caller(), "Meetingb.dat", true).options, repaired);
    EXPECT_FALSE(booths::read_options(session_caller(), "Meetingb.dat", true).damaged);
}

} // namespace
} // namespace booth_test
