// A booth's options file: what its bytes mean, when they are damage, and
// how it is written, replaced and removed beside the seed's files.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>

#include "app/booths/io.h"
#include "app/booths/options.h"
#include "booth_session.h"

namespace booth_test {
namespace {

using booths::BoothOptions;
using booths::Day;
using booths::Visibility;

// Each case compares the returned optional with a plain BoothOptions. An empty optional equals no
// value, so a refusal fails the case just as a wrong field does.
TEST(OptionsFile, SoundBytesAndTheirOptions) {
    const struct {
        const char* name;
        std::string bytes;
        // The braces fill the closed flag, the closing day and the visibility in that order. Picks
        // is left at its default, and an empty visibility is the one written as ALWAYS.
        BoothOptions options;
    } cases[] = {
        {"as written", "CLOSED=NO\r\nRESULTS=ALWAYS\r\n", {}},
        {"closed with a date",
         "CLOSED=YES\r\nCLOSES=12/31/2026\r\nRESULTS=AFTER_CLOSE\r\n",
         {true, Day{2026, 12, 31}, Visibility::after_close}},
        {"LF alone, no final line end",
         "CLOSED=NO\nRESULTS=AUTHOR",
         {false, {}, Visibility::author}},
        {"any order, names left out",
         "RESULTS=AFTER_VOTE\r\n",
         {false, {}, Visibility::after_vote}},
        {"leap day, leading zeros", "CLOSES=02/29/2024\r\n", {false, Day{2024, 2, 29}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(booths::parse_options(c.bytes), c.options);
    }
}

TEST(OptionsFile, DamagedBytesAreRefused) {
    // One bad line is enough to refuse the whole file: CLOSED=NO before COLOUR=RED does not rescue
    // it. The year 2100 divides by 100 but not by 400, so it has no February 29. The line over 40
    // characters is 14 characters of text and 27 blanks, 41 in all before its line end.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"unknown name", "CLOSED=NO\r\nCOLOUR=RED\r\n"},
        {"name twice", "CLOSED=NO\r\nCLOSED=YES\r\n"},
        {"lower-case value", "CLOSED=yes\r\n"},
        {"blanks", "CLOSED = NO\r\n"},
        {"blank line", "CLOSED=NO\r\n\r\nRESULTS=ALWAYS\r\n"},
        {"no =", "CLOSED\r\n"},
        {"bad visibility", "RESULTS=NEVER\r\n"},
        {"no such day", "CLOSES=2/30/2026\r\n"},
        {"not a leap year", "CLOSES=2/29/2100\r\n"},
        {"month 13", "CLOSES=13/1/2026\r\n"},
        {"two-digit year", "CLOSES=1/1/26\r\n"},
        {"date with more", "CLOSES=1/1/2026x\r\n"},
        {"a line over 40 characters", "RESULTS=ALWAYS" + std::string(27, ' ') + "\r\n"},
        {"nine lines", std::string(9 * 11, 'x')},
        {"too long a file", std::string(400, '\n')},
    };
    for (const auto& c : cases) EXPECT_EQ(booths::parse_options(c.bytes), std::nullopt) << c.name;
}

// The writer's order is fixed (CLOSED, CLOSES, RESULTS), although the parser takes the names in
// any order. Without a closing day the CLOSES line is left out, not written empty, and the day is
// written without leading zeros.
TEST(OptionsFile, TextIsWrittenInOrderAndReadsBack) {
    const BoothOptions all{true, Day{2027, 1, 5}, Visibility::after_vote};
    EXPECT_EQ(booths::options_text(all), "CLOSED=YES\r\nCLOSES=1/5/2027\r\nRESULTS=AFTER_VOTE\r\n");
    EXPECT_EQ(booths::options_text({}), "CLOSED=NO\r\nRESULTS=ALWAYS\r\n");
    for (const BoothOptions& options : {all, BoothOptions{}})
        EXPECT_EQ(booths::parse_options(booths::options_text(options)), options);
    // The options file takes the booth's name with another extension. A name that carries a
    // directory part gets an empty string, so no options path is built from it.
    EXPECT_EQ(booths::options_name("Meetingb.dat"), "Meetingb.opt");
    EXPECT_EQ(booths::options_name("../x.dat"), "");
}

// How many choices each caller may pick: absent is one, and a file without
// the line is the single-answer booth's, byte for byte.
TEST(OptionsFile, PicksLine) {
    // The sound range is 1 to 20 in plain digits. PICKS=02 and PICKS=+2 are refused although their
    // number would be in range, and a repeated line is damage even when both lines agree.
    const struct {
        const char* name;
        std::string bytes;
        std::optional<int> picks; // nullopt: damaged
    } cases[] = {
        {"absent", "CLOSED=NO\r\nRESULTS=ALWAYS\r\n", 1},
        {"two", "CLOSED=NO\r\nRESULTS=ALWAYS\r\nPICKS=2\r\n", 2},
        {"the most a booth has choices", "CLOSED=NO\r\nRESULTS=ALWAYS\r\nPICKS=20\r\n", 20},
        {"one written out", "PICKS=1\r\n", 1},
        {"alone, before the others", "PICKS=3\r\nCLOSED=YES\r\n", 3},
        {"zero", "CLOSED=NO\r\nPICKS=0\r\n", std::nullopt},
        {"over twenty", "CLOSED=NO\r\nPICKS=21\r\n", std::nullopt},
        {"three digits", "CLOSED=NO\r\nPICKS=100\r\n", std::nullopt},
        {"a leading zero", "CLOSED=NO\r\nPICKS=02\r\n", std::nullopt},
        {"a sign", "CLOSED=NO\r\nPICKS=+2\r\n", std::nullopt},
        {"junk after", "CLOSED=NO\r\nPICKS=2x\r\n", std::nullopt},
        {"empty", "CLOSED=NO\r\nPICKS=\r\n", std::nullopt},
        {"lower case", "CLOSED=NO\r\npicks=2\r\n", std::nullopt},
        {"twice", "CLOSED=NO\r\nPICKS=2\r\nPICKS=2\r\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<BoothOptions> options = booths::parse_options(c.bytes);
        // This has to stop the case on a mismatch: past it both optionals are filled or both are
        // empty, so the dereference of c.picks below is reached only when it holds a number.
        ASSERT_EQ(options.has_value(), c.picks.has_value());
        if (options) {
            EXPECT_EQ(options->picks, *c.picks);
        }
    }
    BoothOptions several;
    several.picks = 3;
    EXPECT_EQ(booths::options_text(several), "CLOSED=NO\r\nRESULTS=ALWAYS\r\nPICKS=3\r\n");
    EXPECT_EQ(booths::parse_options(booths::options_text(several)), several);
    // One pick is the default and is written by leaving the line out. Setting picks back from 3 to
    // 1 therefore gives the same text as options that never had it.
    several.picks = 1;
    EXPECT_EQ(booths::options_text(several), "CLOSED=NO\r\nRESULTS=ALWAYS\r\n") << "as before";
    // A booth whose options are damaged falls back to a single pick.
    EXPECT_EQ(booths::damaged_options.picks, 1);
}

TEST(OptionsFile, ClosedByHandOrAfterItsDay) {
    // The second argument of is_closed is the day being asked about. With a closing day of
    // 12/31/2026 the booth is open when asked on that day and closed when asked on 1/1/2027, while
    // the closed flag needs no day at all.
    const Day last{2026, 12, 31};
    EXPECT_FALSE(booths::is_closed({}, last));
    EXPECT_TRUE(booths::is_closed({true, {}, {}}, last));
    EXPECT_FALSE(booths::is_closed({false, last, {}}, last)) << "open all of its last day";
    EXPECT_TRUE(booths::is_closed({false, last, {}}, Day{2027, 1, 1}));
}

class OptionsOnDisk : public BoothSession {
  protected:
    void SetUp() override {
        BoothSession::SetUp();
        booth.filename = "Meetingb.dat";
        store(booth);
    }
    StoredBooth booth;
};

TEST_F(OptionsOnDisk, WrittenInPlaceAndReadBack) {
    // A missing options file reads as the defaults, so a booth without one is open and shows its
    // results.
    EXPECT_EQ(booths::read_options(session_caller(), "Meetingb.dat", true).options, BoothOptions{})
        << "none yet";
    const BoothOptions closed{true, {}, Visibility::author};
    ASSERT_EQ(booths::write_options(session_caller(), "Meetingb.dat", closed), booths::Code::none);
    EXPECT_EQ(read_file("Meetingb.opt"), "CLOSED=YES\r\nRESULTS=AUTHOR\r\n");
    EXPECT_EQ(booths::read_options(session_caller(), "Meetingb.dat", true).options, closed);
    // The full listing is compared so that a work file left behind after a successful write would
    // show up here.
    EXPECT_EQ(names(), (std::vector<std::string>{"Meetingb.dat", "Meetingb.opt", "booths.dat"}));
}

TEST_F(OptionsOnDisk, AWorkFileLeftByADeadWriterIsTakenOver) {
    // The leftover content must neither block the new write nor end up in the options file, and
    // the work name must be free again afterwards.
    write_file("Meetingb.otp", "half");
    ASSERT_EQ(booths::write_options(session_caller(), "Meetingb.dat", {true, {}, {}}),
              booths::Code::none);
    EXPECT_EQ(read_file("Meetingb.opt"), "CLOSED=YES\r\nRESULTS=ALWAYS\r\n");
    EXPECT_FALSE(file_exists("Meetingb.otp"));
}

TEST_F(OptionsOnDisk, AFailedWriteLeavesTheOldFile) {
    ASSERT_EQ(booths::write_options(session_caller(), "Meetingb.dat", {}), booths::Code::none);
    // Taken after the first good write, so that the comparison at the end catches a work file left
    // by either failure as well as a lost options file.
    const std::vector<std::string> before = names();
    booths::fault_seam::fail(booths::fault_seam::Op::sync, "Meetingb.otp");
    EXPECT_EQ(booths::write_options(session_caller(), "Meetingb.dat", {true, {}, {}}),
              booths::Code::write_options);
    // The fault is cleared first so that the next failure can only come from the directory
    // standing at the work name.
    booths::fault_seam::clear_faults();
    std::filesystem::create_directory("Meetingb.otp"); // a work name that cannot be taken
    EXPECT_EQ(booths::write_options(session_caller(), "Meetingb.dat", {true, {}, {}}),
              booths::Code::write_options);
    // The directory is the test's own and has to go before the names are compared. The removal
    // works because the directory is empty.
    std::filesystem::remove("Meetingb.otp");
    EXPECT_EQ(names(), before);
    EXPECT_EQ(read_file("Meetingb.opt"), "CLOSED=NO\r\nRESULTS=ALWAYS\r\n");
}

TEST_F(OptionsOnDisk, NoBoothNoOptions) {
    // A refused write must create nothing: an options file alone would wait for a later booth of
    // that name, and a new Gone.dat would be a booth nobody made.
    EXPECT_EQ(booths::write_options(session_caller(), "Gone.dat", {true, {}, {}}),
              booths::Code::write_options);
    EXPECT_FALSE(file_exists("Gone.opt"));
    EXPECT_FALSE(file_exists("Gone.dat"));
}

TEST_F(OptionsOnDisk, DamageHoldsTheBoothClosedWithOneLogLine) {
    write_file("Meetingb.opt", "CLOSED=MAYBE\r\n");
    // The last argument decides whether damage is logged. The options returned are the same kind
    // either way, so a quiet reader also sees the booth held closed.
    const booths::OptionsRead quiet = booths::read_options(session_caller(), "Meetingb.dat", false);
    EXPECT_TRUE(quiet.damaged);
    EXPECT_EQ(quiet.options, booths::damaged_options);
    EXPECT_FALSE(file_exists("error.log"));
    EXPECT_TRUE(booths::read_options(session_caller(), "Meetingb.dat", true).damaged);
    EXPECT_TRUE(booths::read_options(session_caller(), "Meetingb.dat", true).damaged);
    // The whole log is compared after two logging reads, so a second line for the same damage
    // would fail here.
    EXPECT_EQ(read_file("error.log"),
              "12/21/1996 - Night Owl - Meetingb.opt damaged, booth held closed: code 1300\r\n");
    // The file must go before a directory can take its name. A directory there makes the read
    // itself fail, which has to count as damage and not as a missing file with its open defaults.
    std::filesystem::remove("Meetingb.opt");
    std::filesystem::create_directory("Meetingb.opt");
    EXPECT_TRUE(booths::read_options(session_caller(), "Meetingb.dat", false).damaged)
        << "unreadable is damage too";
}

// The options files act for the caller they are given, not for the
// session: the log line carries that caller's name, and that caller's give-up
// check ends a lock wait that the wait's limit would not end in the test's time.
TEST_F(OptionsOnDisk, ActForTheCallerTheyAreGiven) {
    booths::Caller sysop = session_caller();
    sysop.name = "Sysop Sam";
    // Changed after the caller was copied, so that code taking the name from the session's global
    // would put "Someone Else" in the log line.
    std::snprintf(OrbUserName, sizeof OrbUserName, "%s", "Someone Else");
    write_file("Meetingb.opt", "CLOSED=MAYBE\r\n");
    EXPECT_TRUE(booths::read_options(sysop, "Meetingb.dat", true).damaged);
    EXPECT_EQ(read_file("error.log"),
              "12/21/1996 - Sysop Sam - Meetingb.opt damaged, booth held closed: code 1300\r\n");

    // Sound options again, so that the contents checked at the end show whether the abandoned
    // write changed anything.
    write_file("Meetingb.opt", "CLOSED=NO\r\nRESULTS=ALWAYS\r\n");
    // Another open file description's lock excludes this process's as well.
    const booths::io::Fd holder = booths::io::open_locked("Meetingb.dat", O_RDWR);
    // Without this lock held the write below would have nothing to wait for, and the test would
    // not reach the give-up check.
    ASSERT_TRUE(holder);
    booths::fault_seam::set_lock_wait(std::chrono::hours(1));
    booths::Caller gone = sysop;
    // The check answers true from the first call, so the write gives up with its ordinary error
    // code instead of waiting out the hour.
    gone.gone = [] { return true; };
    EXPECT_EQ(booths::write_options(gone, "Meetingb.dat", {true, {}, {}}),
              booths::Code::write_options);
    // The wait is shared state outside the fixture's booth, so the hour must not carry over into
    // later tests.
    booths::fault_seam::reset_lock_wait();
    EXPECT_EQ(read_file("Meetingb.opt"), "CLOSED=NO\r\nRESULTS=ALWAYS\r\n");
    EXPECT_FALSE(file_exists("Meetingb.otp"));
}

// The booth's picks as the vote reads them: never more than it has choices,
// one without an options file or with a damaged one.
TEST_F(OptionsOnDisk, PicksOfABooth) {
    EXPECT_EQ(booths::booth_picks(session_caller(), "Meetingb.dat", 2), 1) << "no options file";
    // The file's number is capped by the choices and then held at one or more. PICKS=4 with 2
    // choices gives 2, and with 0 choices gives 1, not 0.
    const struct {
        const char* name;
        std::string bytes;
        int choices;
        int picks;
    } cases[] = {
        {"as written", "CLOSED=NO\r\nRESULTS=ALWAYS\r\nPICKS=3\r\n", 5, 3},
        {"over the booth's choices", "CLOSED=NO\r\nRESULTS=ALWAYS\r\nPICKS=4\r\n", 2, 2},
        {"a booth without choices", "PICKS=4\r\n", 0, 1},
        {"single", "CLOSED=NO\r\nRESULTS=ALWAYS\r\n", 5, 1},
        {"damaged", "CLOSED=NO\r\nPICKS=junk\r\n", 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("Meetingb.opt", c.bytes);
        EXPECT_EQ(booths::booth_picks(session_caller(), "Meetingb.dat", c.choices), c.picks);
    }
    EXPECT_FALSE(file_exists("error.log")) << "the vote's read logs no damage";
}

TEST_F(OptionsOnDisk, GoWithTheBoothAndNeverPassToANewOne) {
    ASSERT_EQ(booths::write_options(session_caller(), "Meetingb.dat", {true, {}, {}}),
              booths::Code::none);
    write_file("Meetingb.otp", "left by a writer that died");
    EXPECT_EQ(booths::delete_booth_files(session_caller(), "Meetingb.dat").code,
              booths::Code::none);
    // Deleting the only booth leaves an empty directory: the options file, the stale work file and
    // booths.dat are gone along with Meetingb.dat.
    EXPECT_EQ(names(), std::vector<std::string>{});

    write_file("Meetingb.opt", "CLOSED=YES\r\nRESULTS=AUTHOR\r\n"); // a deletion cut short
    // C++ has no arrays of length zero, so one empty entry stands here and the count of 0 passed
    // below is what makes the list of choices empty.
    const std::string_view none[] = {std::string_view()};
    const booths::Created created = booths::create_booth_files(
        session_caller(), {"Meeting place", "Where?", {none, 0}, false, false});
    EXPECT_EQ(created.filename, "Meeting.dat");
    EXPECT_EQ(booths::read_options(session_caller(), created.filename, false).options,
              BoothOptions{});
}

} // namespace
} // namespace booth_test
