// Retiring closed booths (RETIRE_AFTER): a booth closed for more than the
// days set leaves the callers' listing and the numbers they choose by, and
// keeps every file.
#include <ctime>
#include <utime.h>

#include "booth_session.h"

namespace booth_test {
namespace {

// The four ways a booth can stand: open, closed by hand, closed by its day, and both. CLOSED=YES
// carries no date, so for a booth closed by hand the time its options file was last written has to
// serve as the closing date.
const std::string open_options = "CLOSED=NO\r\nRESULTS=ALWAYS\r\n";
const std::string by_hand = "CLOSED=YES\r\nRESULTS=ALWAYS\r\n";
const std::string closing_day = "CLOSED=NO\r\nCLOSES=12/1/1996\r\nRESULTS=ALWAYS\r\n";
const std::string both = "CLOSED=YES\r\nCLOSES=12/1/1996\r\nRESULTS=ALWAYS\r\n";

// The options file's last write put on noon of a local day.
void set_written(const std::string& name, int year, int month, int day) {
    std::tm local{};
    // The tm structure counts years from 1900 and months from 0, so 12/10/1996 becomes 96, 11 and
    // 10.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    // Noon keeps the local date the same even if the clock is off by an hour for summer time,
    // which the -1 below leaves mktime to work out.
    local.tm_hour = 12;
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    const utimbuf times{when, when};
    // A failed assertion here returns only from this helper. The calling test carries on, already
    // marked as failed.
    ASSERT_EQ(::utime(name.c_str(), &times), 0);
}

// Three booths stored in a known order, so a missing one shows both in the list of subjects and in
// how the later ones are numbered.
class Retiring : public BoothSession {
  protected:
    void SetUp() override {
        BoothSession::SetUp();
        features::current.closing = true;
        for (const char* name : {"Old", "Mid", "New"}) {
            StoredBooth booth;
            booth.filename = std::string(name) + ".dat";
            booth.subject = name;
            store(booth);
        }
    }
    // The subjects the listing shows, in order.
    std::vector<std::string> listed() {
        console.keys.clear();
        OrbAnsiColor = 0;
        booth_count count = 0;
        EXPECT_TRUE(run([&] { count = list_booth(); }));
        std::vector<std::string> subjects;
        // The booths start on row 2 and take one row each, so a count of 3 reads rows 2 to 4.
        for (int r = 2; r <= 1 + count; ++r) {
            const std::string text = row(r);
            // The search starts at offset 8, past the column with the booth's number. The closed
            // mark stays in the text, so a closed booth reads "Old *".
            subjects.push_back(text.substr(text.find_first_not_of(' ', 8)));
        }
        return subjects;
    }
};

TEST_F(Retiring, ABoothClosedForMoreThanTheDaysLeavesTheListing) {
    // Today is 12/21/1996; the file of "Old" was written on 12/10/1996.
    const struct {
        const char* name;
        std::string options;
        std::optional<int> retire_after;
        // Retired means strictly more days than the setting. From 12/10 to 12/21 is 11 days, which
        // passes 10 but not 11. With both kinds of closing, the day's 12/2 is 19 days back and
        // passes 18, while the file's 12/10 alone would not.
        bool retired;
    } cases[] = {
        {"closed by hand 11 days ago, 10 days", by_hand, 10, true},
        {"closed by hand 11 days ago, 11 days", by_hand, 11, false},
        {"closed on its day: closed since 12/2, 18 days", closing_day, 18, true},
        {"closed on its day: closed since 12/2, 19 days", closing_day, 19, false},
        {"both: the earlier counts", both, 18, true},
        {"open, written long ago", open_options, 0, false},
        {"damaged: held closed, never retired", "CLOSED=MAYBE\r\n", 0, false},
        {"no setting", by_hand, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        features::current.retire_after = c.retire_after;
        write_file("Old.opt", c.options);
        // Must follow the write, which would otherwise leave the file with the current time.
        set_written("Old.opt", 1996, 12, 10);
        const std::vector<std::string> expected =
            c.retired ? std::vector<std::string>{"Mid", "New"}
                      : std::vector<std::string>{c.options == open_options ? "Old" : "Old *", "Mid",
                                                 "New"};
        EXPECT_EQ(listed(), expected);
        EXPECT_TRUE(file_exists("Old.dat") && file_exists("Old.opt"));
    }
}

TEST_F(Retiring, TheNumbersChosenSkipTheRetiredBooth) {
    // At 0 days a booth written closed on 12/1 is long retired, so number 2 has to mean "New" and
    // not the stored second booth, "Mid".
    features::current.retire_after = 0;
    write_file("Mid.opt", by_hand);
    set_written("Mid.opt", 1996, 12, 1);
    ASSERT_EQ(listed(), (std::vector<std::string>{"Old", "New"}));
    line("2");
    ASSERT_TRUE(run([] { get_filename(2); }));
    EXPECT_STREQ(data_filename, "New.dat");
    // Chosen without a listing before, the number counts the same booths.
    booth_screen::clear_selection();
    line("2");
    ASSERT_TRUE(run([] { get_filename(2); }));
    EXPECT_STREQ(data_filename, "New.dat");
}

TEST_F(Retiring, ZeroDaysRetiresFromTheDayAfterTheClose) {
    features::current.retire_after = 0;
    write_file("Old.opt", by_hand);
    // Today is 12/21: a close on the 21st is 0 days old, which is not more than 0, and one on the
    // 20th is 1 day old. "Mid" at the front means "Old" has left the listing.
    for (const auto& [day, retired] : {std::pair{21, false}, std::pair{20, true}}) {
        SCOPED_TRACE(day);
        set_written("Old.opt", 1996, 12, day);
        EXPECT_EQ(listed().front() == "Mid", retired);
    }
}

// The result is signed, so a day before the start gives a negative count. February 28 to March 1
// is 2 days in 2000 but 1 day in 1900, because a century year is a leap year only when 400 divides
// it.
TEST(RetireDays, DaysBetweenCrossMonthsYearsAndLeapDays) {
    const struct {
        booths::Day from, to;
        int days;
    } cases[] = {
        {{1996, 12, 31}, {1997, 1, 1}, 1}, {{2024, 2, 28}, {2024, 3, 1}, 2},
        {{2023, 2, 28}, {2023, 3, 1}, 1},  {{2000, 2, 28}, {2000, 3, 1}, 2},
        {{1900, 2, 28}, {1900, 3, 1}, 1},  {{2027, 1, 15}, {2026, 1, 15}, -365},
        {{1996, 1, 1}, {1997, 1, 1}, 366},
    };
    for (const auto& c : cases)
        EXPECT_EQ(booths::days_between(c.from, c.to), c.days)
            << booths::day_text(c.from) << " to " << booths::day_text(c.to);
}

} // namespace
} // namespace booth_test
