/*
 * Checks the line that each listed error code writes to error.log, and the text and colour it
 * gives the screen. One table drives the main test: every row is logged in turn for the same
 * caller and date, and the whole file is compared at the end. The other tests cover date format,
 * control characters and a log that cannot be opened.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "app/booths/files.h"
#include "app/screens/booths.h"
#include "booth_dir.h"

namespace booth_test {
namespace {

using booths::Code;

// One row of expectations. The line is given without its CR LF, which the test adds; file is empty
// where the code's line does not depend on a file passed in.
struct LogCase {
    Code code;
    const char* file;
    const char* line;
    const char* screen;
    int colour;
};

// The texts are matched character for character, and they differ in small ways: append_index names
// no caller, and some screen texts have one blank after "Error." and others two. The three
// "Removed ..." codes have an empty screen text, so such a cleanup is logged without telling the
// caller.
const std::vector<LogCase> log_cases = {
    {Code::create_definition, "Meetingb.dat",
     "12/21/1996 - Night Owl - Meetingb.dat unwritable: code 408", "\nError.  See ERROR.LOG", 13},
    {Code::removed_booth_work, "",
     "12/21/1996 - Night Owl - Removed booth.tmp left by an interrupted change: code 410", "", 13},
    {Code::append_index, "", "12/21/1996 - Error appending BOOTHS.DAT: code 433",
     "\n\nError.  See ERROR.LOG", 13},
    {Code::read_index_select, "", "12/21/1996 - Night Owl - BOOTHS.DAT unreadable: code 585",
     "\n\nError. See ERROR.LOG", 9},
    {Code::read_definition_vote, "Food.dat",
     "12/21/1996 - Night Owl - Food.dat unreadable: code 651", "\n\nError.  See ERROR.LOG", 9},
    {Code::append_vote, "Food.vtd", "12/21/1996 - Night Owl - Food.vtd unwritable: code 791",
     "\nError.  See ERROR.LOG", 9},
    {Code::append_choice, "Food.dat", "12/21/1996 - Night Owl - Food.dat unwritable: code 848",
     "\n\nError.  See ERROR.LOG", 9},
    {Code::read_votes, "Food.vtd", "12/21/1996 - Night Owl - Food.vtd unreadable: code 862",
     "\n\nError.  See ERROR.LOG", 9},
    {Code::read_definition_results, "Food.dat",
     "12/21/1996 - Night Owl - Food.dat unreadable: code 884", "\n\nError.  See ERROR.LOG", 9},
    {Code::read_definition_delete, "Food.dat",
     "12/21/1996 - Night Owl - Food.dat unreadable: code 1039", "\n\nError.  See ERROR.LOG", 9},
    {Code::remove_definition, "Food.dat",
     "12/21/1996 - Night Owl - Error deleting Food.dat: code 1070", "\n\nError.  See ERROR.LOG",
     15},
    {Code::remove_index, "", "12/21/1996 - Night Owl - Error deleting booths.dat: code 1090",
     "\n\nError.  See ERROR.LOG", 15},
    {Code::rename_index, "", "12/21/1996 - Night Owl - Error renaming booths.dat: code 1103",
     "\n\nError.  See ERROR.LOG", 15},
    {Code::removed_index_work, "",
     "12/21/1996 - Night Owl - Removed booths.bak left by an interrupted change: code 1104", "",
     15},
    {Code::read_index_backup, "", "12/21/1996 - Night Owl - booths.bak unreadable: code 1112",
     "\n\nError.  See ERROR.LOG", 15},
    {Code::write_index, "", "12/21/1996 - Night Owl -  booths.dat unwritable: code 1122",
     "\n\nError.  See ERROR.LOG", 15},
    {Code::remove_index_backup, "",
     "12/21/1996 - Night Owl - Error removing booth temp file: code 1147",
     "\n\nError.  See ERROR.LOG", 15},
    {Code::rename_votes, "", "12/21/1996 - Night Owl - Error creating vtd temp file: code 1169",
     "\n\nError.  See ERROR.LOG", 15},
    {Code::removed_votes_work, "",
     "12/21/1996 - Night Owl - Removed vtd.tmp left by an interrupted change: code 1170", "", 15},
    {Code::read_votes_work, "", "12/21/1996 - Night Owl - vtd.tmp unreadable: code 1181",
     "Error.  See ERROR.LOG", 9},
    {Code::write_votes, "Food.vtd", "12/21/1996 - Night Owl - Food.vtd unwritable: code 1192",
     "Error. See ERROR.LOG", 9},
    {Code::read_index_walk, "", "12/21/1996 - Night Owl - booths.dat unreadable: code 1236",
     "\n\nError. See ERROR.LOG", 9},
};

class ErrorLog : public BoothDir {};

TEST_F(ErrorLog, EachCodeWritesItsLineAndNamesItsScreenText) {
    std::string expected;
    // Lines are expected in the order of the calls, so comparing the whole file also shows that
    // each call appends exactly one line and leaves the earlier ones alone.
    for (const LogCase& c : log_cases) {
        booths::log_error(caller(), c.code, c.file);
        expected += std::string(c.line) + "\r\n";
        EXPECT_STREQ(booths::screen_text(c.code), c.screen) << c.line;
        EXPECT_EQ(booths::screen_colour(c.code), c.colour) << c.line;
    }
    EXPECT_EQ(read("error.log"), expected);
}

TEST_F(ErrorLog, DatesHaveNoLeadingZerosAndTextsNoControlCharacters) {
    // The date is set before the name because set_user keeps the date it finds. The day is first
    // here, so this is logged as 1/5/1996.
    caller().date = BoothDate{5, 1, 1996, 5};
    set_user("Night\x1b[2J Owl");
    // Control bytes must vanish from both the name and the file: ESC is dropped while "[2J" stays,
    // and "Fo\ro.dat" becomes "Foo.dat". A CR kept in either would break the one line per error.
    booths::log_error(caller(), Code::read_definition_vote, "Fo\ro.dat");
    EXPECT_EQ(read("error.log"), "1/5/1996 - Night[2J Owl - Foo.dat unreadable: code 651\r\n");
}

TEST_F(ErrorLog, ALogThatCannotBeWrittenIsSkipped) {
    // A directory under the log's name makes opening it for writing fail whatever rights the test
    // runs with, which permission bits would not do for root.
    std::filesystem::create_directory("error.log");
    booths::log_error(caller(), Code::rename_votes);
    // The obstacle must still be there: logging gives up quietly and does not remove or replace
    // what stands in its way.
    EXPECT_TRUE(std::filesystem::is_directory("error.log"));
    // Code::none gives an empty string and not a null pointer, so its text can be printed without
    // a check.
    EXPECT_STREQ(booths::screen_text(Code::none), "");
}

} // namespace
} // namespace booth_test
