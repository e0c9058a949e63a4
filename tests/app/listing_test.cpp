// The paged booth list and the choice of a booth by its number.
#include "booth_session.h"

namespace booth_test {
namespace {

std::string subject(int n) {
    return "Booth " + std::to_string(n);
}

// Booth n: subject "Booth n", definition file "Bn.dat" (empty: the listing
// only needs it to stand).
void store_index(int count) {
    // A record is two lines, subject and then file name. The whole index is written in one go
    // below, so a count of 0 gives an empty index, not a missing one.
    std::string index;
    for (int n = 1; n <= count; ++n) {
        index += crlf({subject(n), "B" + std::to_string(n) + ".dat"});
        write_file("B" + std::to_string(n) + ".dat", "");
    }
    write_file("booths.dat", index);
}

// "n<tab>Booth n" as a row shows it, a tab reaching column 9.
std::string entry(int n) {
    std::string number = std::to_string(n);
    // Pads the number to eight characters: "37" gets six blanks and "Booth 37" starts in column 9.
    // The number may have at most eight digits, or the unsigned subtraction wraps.
    return number + std::string(8 - number.size(), ' ') + subject(n);
}
std::string pair_row(int left, int right) {
    std::string text = entry(left);
    // Fills the left entry up to column 32 so that the right one starts in column 33. A left entry
    // longer than 32 characters would be cut.
    text.resize(32, ' ');
    return text + entry(right);
}

const std::string ansi_header = "Booth#  Booth Subject           Booth#  Booth Subject";
const std::string plain_header = "Booth#  Booth Subject";
const std::string paused = "Paused. Press enter to continue.";

// Either mode has 18 list rows, 2 to 19, under the header: 36 booths in the two ANSI columns, 18
// in the single plain one. No pause position means that the list fits one page and no key may be
// read.
struct PageCase {
    const char* name;
    int ansi;
    int booths;
    std::string header;
    std::string first_row; // row 2 of the last page
    std::string last_row;  // the last list row of the last page
    int last_row_number;
    std::optional<Position> pause; // where the pause text stood
};
void PrintTo(const PageCase& c, std::ostream* out) {
    *out << c.name;
}

class ListingPages : public BoothSession, public ::testing::WithParamInterface<PageCase> {};

TEST_P(ListingPages, FillsEachPageBeforeThePause) {
    const PageCase& c = GetParam();
    OrbAnsiColor = static_cast<std::int16_t>(c.ansi);
    store_index(c.booths);
    type("\r");
    std::int16_t listed = 0;
    ASSERT_TRUE(run([&] { listed = list_booth(); }));
    EXPECT_EQ(listed, c.booths);
    EXPECT_STREQ(OrbDoorName, "Listing booths");
    if (c.pause) {
        // The console keeps a picture of the screen for each key read, so one picture means one
        // pause. The pause has to be looked up there because the screen itself now holds the last
        // page.
        ASSERT_EQ(console.seen.size(), 1u);
        std::vector<std::string> rows = rows_of(console.seen[0].text);
        ASSERT_GE(rows.size(), static_cast<std::size_t>(c.pause->row));
        // Positions count from 1, the vector and the string from 0. The size check above keeps the
        // row index in range.
        EXPECT_EQ(rows[static_cast<std::size_t>(c.pause->row - 1)].substr(
                      static_cast<std::size_t>(c.pause->column - 1)),
                  paused);
    } else {
        EXPECT_TRUE(console.seen.empty()) << "paused";
        EXPECT_FALSE(find(paused));
    }
    EXPECT_EQ(row(1), c.header);
    EXPECT_EQ(row(2), c.first_row);
    EXPECT_EQ(row(c.last_row_number), c.last_row);
    // An empty row after the last entry shows that nothing of a fuller page before it was left
    // standing.
    EXPECT_EQ(row(c.last_row_number + 1), "");
}

// With 37 booths the first page takes 36 and the last holds entry 37 alone in row 2. Entry 36 is
// 16 characters long and starts in column 33, so the pause text begins in column 49. In plain mode
// it has row 20 to itself.
INSTANTIATE_TEST_SUITE_P(
    Booths, ListingPages,
    ::testing::Values(PageCase{"ThirtySixFillOneAnsiPage", 1, 36, ansi_header, pair_row(1, 2),
                               pair_row(35, 36), 19, std::nullopt},
                      // The pause stands right after the 36th subject on row 19.
                      PageCase{"ThirtySeventhStartsAnAnsiPage", 1, 37, ansi_header, entry(37),
                               entry(37), 2, Position{19, 33 + static_cast<int>(entry(36).size())}},
                      PageCase{"OddCountEndsWithALoneLeftEntry", 1, 5, ansi_header, pair_row(1, 2),
                               entry(5), 4, std::nullopt},
                      PageCase{"EighteenFillOnePlainPage", 0, 18, plain_header, entry(1), entry(18),
                               19, std::nullopt},
                      PageCase{"NineteenthStartsAPlainPage", 0, 19, plain_header, entry(19),
                               entry(19), 2, Position{20, 1}}));

// A plain TEST_F on a parameterized fixture, so GetParam() must not be called here. The
// 20-character subject fills columns 9 to 28 and must leave the right entry in column 33.
TEST_F(ListingPages, ColoursNumberAndSubjectAndListsAFullSubjectWhole) {
    write_file("booths.dat", crlf({"Twenty characters ok", "Twentyb1.dat", "Next", "Next.dat"}));
    write_file("Twentyb1.dat", "");
    write_file("Next.dat", "");
    ASSERT_TRUE(run([] { list_booth(); }));
    EXPECT_EQ(row(2), "1       Twenty characters ok    2       Next");
    EXPECT_EQ(attr(2, 1), 0x0F);
    EXPECT_EQ(attr(2, 9), 0x0D);
    EXPECT_EQ(attr(2, 33), 0x0F);
    EXPECT_EQ(attr(2, 41), 0x0D);
}

TEST_F(ListingPages, NoIndexSaysSoAndAnEmptyIndexShowsNothing) {
    // Starts at -1 because 0 is the expected answer and must come from the call.
    std::int16_t listed = -1;
    ASSERT_TRUE(run([&] { listed = list_booth(); }));
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(row(1), "No booths created yet.");
    EXPECT_EQ(attr(1, 1), 0x09);

    write_file("booths.dat", "");
    ASSERT_TRUE(run([&] { listed = list_booth(); }));
    EXPECT_EQ(listed, 0);
    // Twenty-four line ends and nothing else are 25 blank rows: not even the header appears, and
    // the message of the first listing is gone.
    EXPECT_EQ(testing_support::screen_text(), std::string(24, '\n'));
}

// An index that stands but cannot be read is an error, logged; only a
// missing one means that no booth was created.
TEST_F(ListingPages, UnreadableIndexIsLoggedNotTakenForNoBooths) {
    for (const bool directory : {true, false}) {
        SCOPED_TRACE(directory ? "a directory at the name" : "its read fails");
        if (directory) {
            std::filesystem::create_directory("booths.dat");
        } else {
            // The directory of the first round must go before store_index can write a file of that
            // name.
            std::filesystem::remove("booths.dat");
            store_index(3);
            booths::fault_seam::fail(booths::fault_seam::Op::read, "booths.dat");
        }
        // Without this the second round could pass on the line logged by the first. Removing a
        // file that does not exist is no error.
        std::filesystem::remove("error.log");
        booth_count listed = -1;
        ASSERT_TRUE(run([&] { listed = list_booth(); }));
        EXPECT_EQ(listed, 0);
        EXPECT_FALSE(find("No booths created yet."));
        EXPECT_EQ(find("Error. See ERROR.LOG"), (Position{3, 1}));
        EXPECT_NE(read_file("error.log").find("BOOTHS.DAT unreadable: code 585"),
                  std::string::npos);
        booths::fault_seam::clear_faults();
    }
}

// ---- Selection --------------------------------------------------------------

struct SelectCase {
    const char* name;
    std::vector<std::string> answers; // typed at the prompt, each with Enter
    int index_booths;                 // records the index holds when the choice is read
    std::int16_t result;
    const char* selected;  // data_filename afterwards
    // Compared only when a booth was selected, so the empty strings of the failing cases claim
    // nothing.
    const char* votes;     // vtd_file afterwards
    // An empty text skips the colour check.
    const char* last_text; // shown last, and its colour
    std::uint8_t colour;
    // One for the first question and one more for each answer that was refused.
    std::size_t prompts;
};
void PrintTo(const SelectCase& c, std::ostream* out) {
    *out << c.name;
}

class Selection : public BoothSession, public ::testing::WithParamInterface<SelectCase> {};

// Twelve booths were listed.
TEST_P(Selection, ReadsTheNumberTypedAtThePrompt) {
    const SelectCase& c = GetParam();
    store_index(c.index_booths);
    // Leaves an earlier selection in place, so the cases that expect an empty data_filename show
    // that a failed choice clears it.
    select("Stale.dat");
    lines(c.answers);
    std::int16_t result = -1;
    // The count of 12 stands for the listing and stays the same even when the index holds fewer
    // records by now.
    ASSERT_TRUE(run([&] { result = get_filename(12); }));
    EXPECT_EQ(result, c.result);
    EXPECT_STREQ(data_filename, c.selected);
    if (c.result) {
        EXPECT_STREQ(vtd_file, c.votes);
    }
    EXPECT_STREQ(OrbDoorName, "Getting booth");
    std::string screen = testing_support::screen_text();
    std::size_t prompts = 0;
    // Searching again from one past the last match keeps the loop from finding the same prompt for
    // ever.
    for (std::size_t at = 0;
         (at = screen.find("Please enter you choice (0 to abort):", at)) != std::string::npos; ++at)
        ++prompts;
    EXPECT_EQ(prompts, c.prompts) << screen;
    if (c.last_text[0]) {
        EXPECT_EQ(colour_of(c.last_text), c.colour) << screen;
    }
}

// "x", an empty line and 13 are each refused before 12 is taken, which makes four prompts. "1234"
// is cut to 123, above 12, so the prompt returns and "2" selects B2.dat. In the last case 12 is
// within the listed count, but the index has only 11 records.
INSTANTIATE_TEST_SUITE_P(
    Answers, Selection,
    ::testing::Values(
        SelectCase{"ZeroAborts", {"0"}, 12, 0, "", "", "Aborted!", 0x0D, 1},
        SelectCase{"LeadingZeroAborts", {"05"}, 12, 0, "", "", "Aborted!", 0x0D, 1},
        SelectCase{"EmptyLetterAndTooLargeAskAgain",
                   {"", "x", "13", "12"},
                   12,
                   1,
                   "B12.dat",
                   "B12.vtd",
                   "",
                   0,
                   4},
        SelectCase{"FirstBooth", {"1"}, 12, 1, "B1.dat", "B1.vtd", "", 0, 1},
        SelectCase{"DigitsBeforeOtherCharactersCount", {"1a"}, 12, 1, "B1.dat", "B1.vtd", "", 0, 1},
        // Only three characters can be typed: "1234" is read as 123.
        SelectCase{
            "FourthCharacterCannotBeTyped", {"1234", "2"}, 12, 1, "B2.dat", "B2.vtd", "", 0, 2},
        SelectCase{"BoothGoneSinceTheListing", {"12"}, 11, 0, "", "", "Invalid booth", 0x09, 1}));

// Two names carry a path, one has another extension, one has eleven characters before the dot and
// one is empty. Each must leave no file selected.
TEST_F(Selection, NameFromTheIndexThatIsNoPlainBoothFileIsAnInvalidBooth) {
    for (const char* name : {"../x.dat", "sub/x.dat", "x.txt", "toolongname.dat", ""}) {
        SCOPED_TRACE(name);
        write_file("booths.dat", crlf({"Bad", name}));
        line("1");
        std::int16_t result = -1;
        ASSERT_TRUE(run([&] { result = get_filename(1); }));
        EXPECT_EQ(result, 0);
        EXPECT_STREQ(data_filename, "");
        EXPECT_EQ(colour_of("Invalid booth"), 0x09);
        // Clears the message so that the next name has to produce its own.
        OrbClrScr();
    }
}

// No index is stored here. The listing takes a missing index for no booths, but a choice among
// three listed booths needs one, so here it is an error.
TEST_F(Selection, UnreadableIndexIsLoggedAndReported) {
    line("1");
    std::int16_t result = -1;
    ASSERT_TRUE(run([&] { result = get_filename(3); }));
    EXPECT_EQ(result, 0);
    std::optional<Position> prompt = find("Please enter");
    ASSERT_TRUE(prompt);
    EXPECT_EQ(find("Error. See ERROR.LOG"), (Position{prompt->row + 3, 1}));
    EXPECT_EQ(colour_of("Error. See ERROR.LOG"), 0x09);
    EXPECT_NE(read_file("error.log").find("code 585"), std::string::npos);
}

// Past 999 booths the prompt takes as many digits as the largest number
// has, and past 32,767 the count does not wrap: the last booth is listed,
// chosen and voted on.
TEST_F(Selection, LastOfManyBoothsIsListedChosenAndVotedOn) {
    struct Case {
        int ansi;
        int booths;
        int per_page;
    };
    for (Case c : {Case{1, 1000, 36}, Case{0, 1000, 18}, Case{1, 40'000, 36}}) {
        SCOPED_TRACE(c.booths);
        OrbAnsiColor = static_cast<std::int16_t>(c.ansi);
        store_index(c.booths);
        StoredBooth last;
        last.filename = "B" + std::to_string(c.booths) + ".dat";
        // store_index left this file empty, which is enough for listing; voting needs a real
        // definition.
        write_file(last.filename, definition_bytes(last));
        // One Enter for each page but the last, the page count being rounded up: 1000 booths at 36
        // make 28 pages and 27 pauses, at 18 they make 56 and 55, and 40,000 at 36 make 1112 and
        // 1111.
        for (int pause = 1; pause < (c.booths + c.per_page - 1) / c.per_page; ++pause) type("\r");
        booth_count listed = 0;
        ASSERT_TRUE(run([&] { listed = list_booth(); }));
        EXPECT_EQ(listed, c.booths);
        // No key left over means the listing paused as often as reckoned.
        EXPECT_TRUE(console.keys.empty());

        line(std::to_string(c.booths));
        std::int16_t chosen = 0;
        ASSERT_TRUE(run([&] { chosen = get_filename(listed); }));
        EXPECT_EQ(chosen, 1);
        EXPECT_EQ(data_filename, last.filename);
        line("2");
        type("n");
        ASSERT_TRUE(run([] { vote_booth(); }));
        EXPECT_EQ(read_file(booths::votes_name(last.filename)), "2Night Owl\r\n");
        console.seen.clear();
    }
}

// A record whose booth is gone (a node died deleting it) is not listed, and
// the selection counts as the listing did; a booth gone since the listing
// is an invalid booth.
TEST_F(Selection, BoothsGoneAreNotNumbered) {
    // With B2.dat removed, Booth 3 moves up to number 2, so typing 2 must select B3.dat and not
    // the second record of the index.
    store_index(4);
    std::filesystem::remove("B2.dat");
    booth_count listed = 0;
    ASSERT_TRUE(run([&] { listed = list_booth(); }));
    EXPECT_EQ(listed, 3);
    EXPECT_EQ(row(2), "1       Booth 1                 2       Booth 3");
    line("2");
    std::int16_t chosen = 0;
    ASSERT_TRUE(run([&] { chosen = get_filename(listed); }));
    EXPECT_EQ(chosen, 1);
    EXPECT_STREQ(data_filename, "B3.dat");

    ASSERT_TRUE(run([&] { listed = list_booth(); }));
    // Removed after the listing gave it number 3, so that number no longer leads to a booth.
    std::filesystem::remove("B4.dat");
    line("3");
    ASSERT_TRUE(run([&] { chosen = get_filename(listed); }));
    EXPECT_EQ(chosen, 0);
    EXPECT_TRUE(find("Invalid booth"));
}

// Up to 999 booths the prompt still stops at three characters.
TEST_F(Selection, AnswerIsAsLongAsTheLargestNumber) {
    // Each answer has digits to spare: "99912" must stop at 999, "10009" at 1000 and "123456" at
    // 12345. One digit more would exceed the count, and no second answer is waiting.
    for (auto [booths, typed, chosen] :
         {std::tuple{999, "99912", "B999.dat"}, std::tuple{1000, "10009", "B1000.dat"},
          std::tuple{12345, "123456", "B12345.dat"}}) {
        SCOPED_TRACE(booths);
        store_index(booths);
        line(typed);
        std::int16_t result = 0;
        // The count is copied into n because C++17 does not let a lambda capture a structured
        // binding by name.
        ASSERT_TRUE(run([&, n = booths] { result = get_filename(n); }));
        EXPECT_EQ(result, 1);
        EXPECT_STREQ(data_filename, chosen);
    }
}

} // namespace
} // namespace booth_test
