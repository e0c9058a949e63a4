// Deleting a booth: who may, what goes, and the failures' texts.
#include "booth_session.h"

namespace booth_test {
namespace {

// Every booth made here belongs to "Someone Else", so a test whose caller should own one has to
// set the author itself before storing it.
StoredBooth numbered_booth(int n) {
    StoredBooth booth;
    booth.filename = "B" + std::to_string(n) + ".dat";
    booth.subject = "Booth " + std::to_string(n);
    booth.author = "Someone Else";
    return booth;
}

// Builds the expected index as two lines for each booth, subject before file name. The texts have
// to match those of numbered_booth, because the tests compare the whole file with this string.
std::string index_of(const std::vector<int>& numbers) {
    std::vector<std::string> lines;
    for (int n : numbers) {
        lines.push_back("Booth " + std::to_string(n));
        lines.push_back("B" + std::to_string(n) + ".dat");
    }
    return crlf(lines);
}

class Deletion : public BoothSession {
  protected:
    // Five booths with votes; booth 2 is the one to delete.
    void store_five(const std::string& author, int anonymous) {
        // Each booth gets its own votes file, so deleting booth 2 has a votes file to remove as
        // well. Only booth 2 takes the author and the anonymous flag passed in. It is selected
        // last because delete_booth is given just a count and works on the selected booth.
        for (int n = 1; n <= 5; ++n) {
            StoredBooth booth = numbered_booth(n);
            if (n == 2) {
                booth.author = author;
                booth.anonymous = anonymous;
            }
            store(booth);
            write_file("B" + std::to_string(n) + ".vtd", "1Voter\r\n");
        }
        select("B2.dat");
    }
    // The argument is the number of booths the caller was last shown, not the number of the booth
    // to delete. A failed assertion in here ends only this helper, and the test that called it
    // goes on with its own checks.
    void remove_booth(std::int16_t listed) {
        ASSERT_TRUE(run([&] { delete_booth(listed); }));
    }
};

struct PermissionCase {
    const char* name;
    const char* user;
    int anonymous;
    bool allowed;
};
void PrintTo(const PermissionCase& c, std::ostream* out) {
    *out << c.name;
}

class DeletionPermission : public Deletion, public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(DeletionPermission, OnlyTheAuthorOrTheSysop) {
    const PermissionCase& c = GetParam();
    store_five("Night Owl", c.anonymous);
    // The name is changed after the booths are stored, so the delete compares this caller with an
    // author already written to the definition file.
    std::strcpy(OrbUserName, c.user);
    remove_booth(5);
    if (c.allowed) {
        EXPECT_EQ(row(3), "Deleting...");
        EXPECT_EQ(attr(3, 1), 0x09);
        EXPECT_EQ(row(5), "");
        EXPECT_EQ(read_file("booths.dat"), index_of({1, 3, 4, 5}));
        EXPECT_FALSE(file_exists("B2.dat"));
        EXPECT_FALSE(file_exists("B2.vtd"));
        // The booths after it move up one number.
        EXPECT_EQ(list_booth(), 4);
        // The list numbers booths by their place in the index, not by file name. With booth 2
        // gone, "Booth 3" from B3.dat is listed as 2 and "Booth 5" as 4, two entries to a row.
        EXPECT_EQ(row(2), "1       Booth 1                 2       Booth 3");
        EXPECT_EQ(row(3), "3       Booth 4                 4       Booth 5");
    } else {
        EXPECT_EQ(row(3), "You are not the author of this booth.");
        EXPECT_EQ(attr(3, 1), 0x09);
        EXPECT_FALSE(find("Deleting"));
        // A refusal has to leave the index, the definition and the votes file as they were, which
        // this check and the next two cover.
        EXPECT_EQ(read_file("booths.dat"), index_of({1, 2, 3, 4, 5}));
        EXPECT_TRUE(file_exists("B2.dat"));
        EXPECT_TRUE(file_exists("B2.vtd"));
    }
}

// The stored author is "Night Owl" in all cases. Refusing "night owl" shows that the comparison
// respects case, and refusing Ada with anonymous set shows that hiding the author gives other
// callers no right to delete.
INSTANTIATE_TEST_SUITE_P(
    Callers, DeletionPermission,
    ::testing::Values(PermissionCase{"Author", "Night Owl", 0, true},
                      PermissionCase{"SysopDeletesAnAnonymousBooth", "Sam Sysop", 1, true},
                      PermissionCase{"NameDiffersOnlyInCase", "night owl", 0, false},
                      // The files store the name without its control characters.
                      PermissionCase{"AuthorWithAControlCharacterInTheName", "Night\x01 Owl", 0,
                                     true},
                      PermissionCase{"AnotherCaller", "Ada", 1, false}));

// No votes file is written here, so the delete has to treat its absence as a note to the caller
// and not as an error.
TEST_F(Deletion, OnlyBoothWithoutVotesTakesTheIndexWithIt) {
    StoredBooth booth = numbered_booth(1);
    booth.author = "Night Owl";
    store(booth);
    select("B1.dat");
    remove_booth(1);
    EXPECT_EQ(row(3), "Deleting...");
    EXPECT_EQ(row(5), "Booth had no votes.");
    EXPECT_EQ(attr(5, 1), 0x0F);
    // An empty directory proves more than the definition's removal: the index went with its last
    // record, and no work file or error log was left.
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(list_booth(), 0);
    EXPECT_EQ(row(1), "No booths created yet.");
}

struct FailureCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing. They
    // act on the current directory and on the fault seam.
    void (*arrange)();
    int row; // where the error text stands
    std::uint8_t colour;
    bool deleting_shown; // "Deleting..." came first
    const char* code;
};
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class DeletionFailures : public Deletion, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DeletionFailures, AreLoggedAndShownInTheirColour) {
    const FailureCase& c = GetParam();
    store_five("Night Owl", 0);
    // The obstacle is set up after store_five, since it removes or blocks files that have to exist
    // first, and before the delete that runs into it.
    c.arrange();
    remove_booth(5);
    EXPECT_EQ(row(c.row), "Error.  See ERROR.LOG") << testing_support::screen_text();
    EXPECT_EQ(attr(c.row, 1), c.colour);
    EXPECT_EQ(find("Deleting...").has_value(), c.deleting_shown);
    // Whichever step fails, the index still lists all five booths, including the one that was to
    // be deleted.
    EXPECT_EQ(read_file("booths.dat"), index_of({1, 2, 3, 4, 5}));
    EXPECT_NE(read_file("error.log").find(c.code), std::string::npos);
}

// The first case fails before "Deleting..." is shown, so its error stands on row 3 in 0x09. The
// other two fail after it, so theirs stands on row 5 in 0x0F.
INSTANTIATE_TEST_SUITE_P(
    Files, DeletionFailures,
    ::testing::Values(
        FailureCase{"DefinitionUnreadable", [] { std::filesystem::remove("B2.dat"); }, 3, 0x09,
                    false, "code 1039"},
        // A left-over file is removed; a directory cannot be.
        FailureCase{"BackupInTheWay", [] { std::filesystem::create_directory("booths.bak"); }, 5,
                    0x0F, true, "code 1103"},
        FailureCase{"DefinitionNotRemoved",
                    [] { booths::fault_seam::fail(booths::fault_seam::Op::remove, "B2.dat"); }, 5,
                    0x0F, true, "code 1070"}));

TEST_F(Deletion, WorkFileLeftBehindIsReported) {
    store_five("Night Owl", 0);
    booths::fault_seam::fail(booths::fault_seam::Op::remove, "booths.bak");
    std::filesystem::remove("booths.dat"); // another node deleted the others meanwhile
    // The index now holds booth 2 alone, although the caller's listing still said five. Deleting
    // it leaves no records, so booths.dat has to be gone at the end even though removing
    // booths.bak fails.
    write_file("booths.dat", index_of({2}));
    remove_booth(5);
    EXPECT_EQ(row(5), "Error.  See ERROR.LOG");
    EXPECT_EQ(attr(5, 1), 0x0F);
    // Comparing the whole log, not just the code, also proves that this failure is logged exactly
    // once.
    EXPECT_EQ(read_file("error.log"),
              "12/21/1996 - Night Owl - Error removing booth temp file: code 1147\r\n");
    EXPECT_FALSE(file_exists("booths.dat"));
}

// The votes note and the error both have to stay readable: the note keeps row 5 and the error
// follows on row 7, not over it.
TEST_F(Deletion, IndexOfTheOnlyBoothNotRemovedIsReportedAfterTheVotesNote) {
    StoredBooth booth = numbered_booth(1);
    booth.author = "Night Owl";
    store(booth);
    select("B1.dat");
    booths::fault_seam::fail(booths::fault_seam::Op::remove, "booths.dat");
    remove_booth(1);
    EXPECT_EQ(row(5), "Booth had no votes.");
    EXPECT_EQ(row(7), "Error.  See ERROR.LOG");
    EXPECT_EQ(attr(7, 1), 0x0F);
    EXPECT_NE(read_file("error.log").find("code 1090"), std::string::npos);
}

} // namespace
} // namespace booth_test
