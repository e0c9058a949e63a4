/*
 * Checks how booth definition files are created, read and extended, down to their exact bytes. The
 * tests create a file through the booth layer or write one by hand, then compare its raw content
 * or what read_definition returns. The format is one value per line: whether choices may be added,
 * date, whether anonymous, author, question, then the choices. Reading is lenient about content,
 * while adding a choice is strict and must leave a refused file as it was.
 */
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "app/booths/files.h"
#include "app/screens/booths.h"
#include "booth_dir.h"

namespace booth_test {
namespace {

using booths::Code;

class Definitions : public BoothDir {};

TEST_F(Definitions, ACreatedBoothIsStoredWithCrLfLines) {
    const std::array<std::string_view, 2> answers = {"Library", "Cafe"};
    // The two flags become the first and third lines of the file: true is stored as 1, false as 0.
    // The acting caller supplies the date and the author.
    const booths::Created created = booths::create_definition(
        caller(), {"Meeting place", "Where should the next meeting be?", answers, true, false});
    ASSERT_EQ(created.code, Code::none);
    EXPECT_EQ(created.filename, "Meetingb.dat");
    // Creating a definition does not enter it in the index; this second call does, with the file
    // name that creation returned.
    EXPECT_EQ(booths::append_index_record("Meeting place", created.filename), Code::none);
    EXPECT_EQ(read("Meetingb.dat"),
              "1\r\n12/21/1996\r\n0\r\nNight Owl\r\nWhere should the next meeting be?\r\n"
              "Library\r\nCafe\r\n");
    EXPECT_EQ(read("booths.dat"), "Meeting place\r\nMeetingb.dat\r\n");
}

TEST_F(Definitions, DatesAndFieldsReadBackWhole) {
    struct Case {
        BoothDate day;
        std::string fdate;
    };
    // BoothDate takes the day first, the file the month: {5, 1, 1996, 5} becomes 1/5/1996, without
    // padding zeros.
    const std::vector<Case> cases = {{{5, 1, 1996, 5}, "1/5/1996"},
                                     {{21, 12, 1996, 6}, "12/21/1996"}};
    for (const Case& c : cases) {
        caller().date = c.day;
        const std::array<std::string_view, 1> answers = {"Yes"};
        // The date text doubles as the subject, so the two cases create booths with different
        // subjects.
        const booths::Created created =
            booths::create_definition(caller(), {c.fdate, "Really?", answers, false, true});
        ASSERT_EQ(created.code, Code::none);
        const auto booth = booths::read_definition(created.filename);
        ASSERT_TRUE(booth);
        EXPECT_EQ(booth->fdate, c.fdate);
        EXPECT_EQ(booth->add_answer, 0);
        EXPECT_EQ(booth->anonymous, 1);
        EXPECT_EQ(booth->author, "Night Owl"); // kept although anonymous
        EXPECT_EQ(booth->question, "Really?");
        EXPECT_EQ(booth->answers, std::vector<std::string>{"Yes"});
    }
}

TEST_F(Definitions, TwentyChoicesForbidAdditionsAndEmptyOnesAreSkipped) {
    std::vector<std::string> texts;
    for (int k = 1; k <= 20; ++k) texts.push_back("Choice " + std::to_string(k));
    std::vector<std::string_view> answers(texts.begin(), texts.end());
    // The empty text goes between "Choice 3" and "Choice 4", so 21 texts are passed and 20 remain
    // once it is skipped. That is the full number, so add_answer must read 0 although true was
    // asked for.
    answers.insert(answers.begin() + 3, "");
    const booths::Created created =
        booths::create_definition(caller(), {"Many", "Which?", answers, true, false});
    const auto booth = booths::read_definition(created.filename);
    ASSERT_TRUE(booth);
    EXPECT_EQ(booth->add_answer, 0);
    EXPECT_EQ(booth->answers, texts);
}

TEST_F(Definitions, ControlCharactersNeverReachTheFiles) {
    // Only the control bytes go, not the printable rest of the escape sequence, so this is stored
    // as "Ca[2Jfe". A CR or LF kept inside a text would start a new line and shift every field
    // after it.
    const std::array<std::string_view, 1> answers = {"Ca\x1b[2Jfe\r\n"};
    const booths::Created created =
        booths::create_definition(caller(), {"Me\tet\x7f", "Wh\nere?", answers, false, false});
    ASSERT_EQ(created.filename, "Meet.dat");
    // The raw subject is passed again, so append_index_record has to strip it itself and cannot
    // rely on create_definition having done so.
    ASSERT_EQ(booths::append_index_record("Me\tet\x7f", created.filename), Code::none);
    // The booth was created with additions off, yet this succeeds: append_choice does not refuse
    // because of that flag.
    ASSERT_EQ(booths::append_choice(caller(), created.filename, "Pa\rrk\n"), Code::none);
    EXPECT_EQ(read("Meet.dat"),
              "0\r\n12/21/1996\r\n0\r\nNight Owl\r\nWhere?\r\nCa[2Jfe\r\nPark\r\n");
    EXPECT_EQ(read("booths.dat"), "Meet\r\nMeet.dat\r\n");
}

struct ReadCase {
    const char* what;
    std::string bytes;
    booths::Definition expected;
};

TEST_F(Definitions, DamagedOrForeignFilesReadSafely) {
    // The literal is split after \x1b and \x07 because a hex escape takes in all hex digits that
    // follow, here the 1 of the date and the B of "Bell". With the control bytes dropped, the date
    // reads 12/21/1996.
    static constexpr char binary[] = "1\0\x01\n12/2\x1b"
                                     "1/1996\n0\nA\0uthor\nQ\n\x07"
                                     "Bell\n";
    // At 300 characters this exceeds every field's limit, and the expected values show those: 10
    // for the date, 80 for author and question, 50 for a choice. As a flag, the text reads as 0.
    const std::string long_line(300, 'x');
    std::string twenty_two;
    std::vector<std::string> twenty;
    // Two choices more than a booth can hold; the reader must keep the first 20 and ignore c21 and
    // c22.
    for (int k = 1; k <= 22; ++k) {
        twenty_two += "c" + std::to_string(k) + "\n";
        if (k <= 20) twenty.push_back("c" + std::to_string(k));
    }
    const std::vector<ReadCase> cases = {
        {"LF only",
         "1\n7/4/1996\n1\nAuthor\nQ?\nA\nB\n",
         {1, "7/4/1996", 1, "Author", "Q?", {"A", "B"}}},
        {"CR LF",
         "1\r\n7/4/1996\r\n1\r\nAuthor\r\nQ?\r\nA\r\nB\r\n",
         {1, "7/4/1996", 1, "Author", "Q?", {"A", "B"}}},
        {"no final line end",
         "0\r\n1/1/1996\r\n0\r\nX\r\nQ\r\nLast",
         {0, "1/1/1996", 0, "X", "Q", {"Last"}}},
        {"missing lines", "1\r\n7/4/1996\r\n", {1, "7/4/1996", 0, "", "", {}}},
        {"empty", "", {0, "", 0, "", "", {}}},
        {"over-long lines cut",
         long_line + "\n" + long_line + "\n1\n" + long_line + "\n" + long_line + "\n" + long_line +
             "\n",
         {0,
          std::string(10, 'x'),
          1,
          std::string(80, 'x'),
          std::string(80, 'x'),
          {std::string(50, 'x')}}},
        {"binary bytes",
         std::string(binary, sizeof binary - 1),
         {1, "12/21/1996", 0, "Author", "Q", {"Bell"}}},
        {"more than twenty choices",
         "0\n1/1/1996\n0\nA\nQ\n" + twenty_two,
         {0, "1/1/1996", 0, "A", "Q", twenty}},
        {"huge numbers",
         "99999999999999999999\n1/1/1996\n-3\nA\nQ\n",
         {100000000, "1/1/1996", -3, "A", "Q", {}}},
    };
    for (const ReadCase& c : cases) {
        write("Damaged.dat", c.bytes);
        const auto booth = booths::read_definition("Damaged.dat");
        // Even an empty file gives a definition with empty fields; no result at all is kept for
        // files that cannot be read or names that are refused.
        ASSERT_TRUE(booth) << c.what;
        // The flags are compared only as zero or not, so the 100000000 and -3 expected for "huge
        // numbers" merely stand for true.
        EXPECT_EQ(booth->add_answer != 0, c.expected.add_answer != 0) << c.what;
        EXPECT_EQ(booth->fdate, c.expected.fdate) << c.what;
        EXPECT_EQ(booth->anonymous != 0, c.expected.anonymous != 0) << c.what;
        EXPECT_EQ(booth->author, c.expected.author) << c.what;
        EXPECT_EQ(booth->question, c.expected.question) << c.what;
        EXPECT_EQ(booth->answers, c.expected.answers) << c.what;
    }
}

TEST_F(Definitions, UnreadableOrInvalidFilesAreNotRead) {
    std::filesystem::create_directory("Dir.dat");
    EXPECT_FALSE(booths::read_definition("Dir.dat"));
    EXPECT_FALSE(booths::read_definition("Missing.dat"));
    write("Ok.dat", "1\n");
    EXPECT_FALSE(booths::read_definition("../Ok.dat"));
    // Short files do read, as the cases above show, so it is the injected fault that makes this
    // read fail. TearDown clears it for the next test.
    booths::fault_seam::fail(booths::fault_seam::Op::read, "Ok.dat");
    EXPECT_FALSE(booths::read_definition("Ok.dat"));
}

TEST_F(Definitions, AnAddedChoiceBecomesTheLastOneAndGetsItsNumber) {
    // make_booth writes the choices A, B and C, so the first one added gets number 4.
    make_booth("Five");
    int number = 0;
    ASSERT_EQ(booths::append_choice(caller(), "Five.dat", "D", &number), Code::none);
    EXPECT_EQ(number, 4);
    ASSERT_EQ(booths::append_choice(caller(), "Five.dat", "E", &number), Code::none);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(booths::read_definition("Five.dat")->answers,
              (std::vector<std::string>{"A", "B", "C", "D", "E"}));
}

// A choice no reader would show, or one landing in the header, is refused.
TEST_F(Definitions, AFullOrHeaderlessBoothTakesNoChoice) {
    std::string full = "1\r\n1/1/1996\r\n0\r\nA\r\nQ\r\n";
    for (int k = 1; k <= 20; ++k) full += "c" + std::to_string(k) + "\r\n";
    // The second file stops after the author, so an appended line would be taken for the question
    // instead of a choice.
    for (const std::string& bytes : {full, std::string("1\r\n1/1/1996\r\n0\r\nA\r\n")}) {
        write("Odd.dat", bytes);
        // The -1 shows that a refusal leaves the caller's number untouched.
        int number = -1;
        EXPECT_EQ(booths::append_choice(caller(), "Odd.dat", "More", &number), Code::append_choice);
        EXPECT_EQ(number, -1);
        EXPECT_EQ(read("Odd.dat"), bytes);
    }
    // "c20" and its CR LF are 5 bytes, so 19 choices remain.
    full.resize(full.size() - 5); // "c20" gone: the twentieth may still be added
    write("Odd.dat", full);
    int number = 0;
    EXPECT_EQ(booths::append_choice(caller(), "Odd.dat", "Last", &number), Code::none);
    EXPECT_EQ(number, 20);
}

TEST_F(Definitions, AChoiceForAGoneOrUnwritableBoothFails) {
    EXPECT_EQ(booths::append_choice(caller(), "Gone.dat", "D"), Code::append_choice);
    // A failed addition must not leave a new file behind, which opening for append could create.
    EXPECT_FALSE(exists("Gone.dat"));
    std::filesystem::create_directory("Dir.dat");
    EXPECT_EQ(booths::append_choice(caller(), "Dir.dat", "D"), Code::append_choice);
    EXPECT_EQ(booths::append_choice(caller(), "../x.dat", "D"), Code::append_choice);
}

} // namespace
} // namespace booth_test
