/*
 * Pins down how votes are recorded, recognised and counted, with has_voted, append_vote and
 * tally_votes run on real files in the fixture's directory. A test plants a votes file as raw
 * bytes, chooses the current user, makes the call, and then checks the returned code or the bytes
 * read back, so the stored format itself is under test. Larger sets of inputs are tables run in a
 * loop inside one test; their rounds share a directory, so each round writes its file anew. The
 * last test covers only arithmetic and needs no files.
 */
#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "app/booths/files.h"
#include "booth_dir.h"

namespace booth_test {
namespace {

using booths::Code;
using booths::Voted;
using namespace std::string_literals;

class Votes : public BoothDir {};

// Asking and tallying come first and must not create the file. The last check shows that names are
// compared with their case: Alice has a record, alice has none.
TEST_F(Votes, TheFirstVoteCreatesTheVotesFile) {
    make_booth("Meetingb");
    EXPECT_EQ(booths::has_voted(caller(), "Meetingb.vtd"), Voted::no);
    EXPECT_FALSE(booths::tally_votes("Meetingb.vtd").found);
    ASSERT_EQ(booths::append_vote(caller(), "Meetingb.vtd", 3), Code::none);
    set_user("Alice");
    ASSERT_EQ(booths::append_vote(caller(), "Meetingb.vtd", 12), Code::none);
    EXPECT_EQ(read("Meetingb.vtd"), "3Night Owl\r\n12Alice\r\n");
    EXPECT_EQ(booths::has_voted(caller(), "Meetingb.vtd"), Voted::yes);
    set_user("alice");
    EXPECT_EQ(booths::has_voted(caller(), "Meetingb.vtd"), Voted::no);
}

// Votes run from 1 to 20, so 0 and 21 are the nearest numbers on either side that must be refused.
TEST_F(Votes, AVoteThatCannotBeRecordedFails) {
    make_booth("Meetingb");
    EXPECT_EQ(booths::append_vote(caller(), "Meetingb.vtd", 0), Code::append_vote);
    EXPECT_EQ(booths::append_vote(caller(), "Meetingb.vtd", 21), Code::append_vote);
    EXPECT_EQ(booths::append_vote(caller(), "../x.vtd", 1), Code::append_vote);
    // The booth was deleted after it was shown: no votes file comes back.
    EXPECT_EQ(booths::append_vote(caller(), "Gone.vtd", 1), Code::append_vote);
    EXPECT_FALSE(exists("Gone.vtd"));
    // A directory standing at the name makes even a valid vote to an existing booth fail.
    std::filesystem::create_directory("Meetingb.vtd");
    EXPECT_EQ(booths::append_vote(caller(), "Meetingb.vtd", 1), Code::append_vote);
}

TEST_F(Votes, TallyCountsEveryRecordAndOnlyValidNumbersForAChoice) {
    // The s suffix keeps the NUL inside the last record; a plain literal would end there and lose
    // the bytes after it.
    make_booth("Meetingb", "1Ann\r\n2Bob\n\n   3Cy\r\n  \r\n20Dee\r\n21Eve\r\n0Fay\r\nNoNumber\r\n"
                           "999999999999999999999999Gil\r\n-1Hal\r\n2" +
                               std::string(400, 'z') + "\r\n1\x00\x01\x02\r\n"s);
    const booths::Tally tally = booths::tally_votes("Meetingb.vtd");
    EXPECT_TRUE(tally.found);
    // Blank lines and the line of two spaces are no records, which leaves 11. Six of them count
    // for a choice; 21, 0, NoNumber, the overlong number and -1 add to the total alone.
    EXPECT_EQ(tally.total, 11);
    std::array<std::int64_t, 20> expected{};
    // Choice n is counted at index n - 1. Choice 1 has Ann and the record with control bytes;
    // choice 2 has Bob and the 400-letter name.
    expected[0] = 2;
    expected[1] = 2;
    expected[2] = 1;
    expected[19] = 1;
    EXPECT_EQ(tally.counts, expected);
}

TEST_F(Votes, AnEmptyOrUnreadableVotesFileHasNoVotes) {
    make_booth("Meetingb", "\r\n\r\n");
    EXPECT_TRUE(booths::tally_votes("Meetingb.vtd").found);
    EXPECT_EQ(booths::tally_votes("Meetingb.vtd").total, 0);
    std::filesystem::create_directory("Dir.vtd");
    EXPECT_EQ(booths::tally_votes("Dir.vtd").total, 0);
}

// Only a missing file means "not voted": anything else standing at the name
// that cannot be read must not let a second vote in.
TEST_F(Votes, AVotesFileThatCannotBeReadIsNotANo) {
    using booths::fault_seam::Op;
    struct Case {
        const char* name;
        void (*prepare)();
        Voted voted;
    };
    // The calls are numbered from 1: the first is the open, the second the read. An interrupted
    // call must be tried again and still find the record, while running out of descriptors is a
    // real failure.
    const std::vector<Case> cases = {
        {"missing", [] { std::filesystem::remove("Meetingb.vtd"); }, Voted::no},
        {"directory",
         [] {
             std::filesystem::remove("Meetingb.vtd");
             std::filesystem::create_directory("Meetingb.vtd");
         },
         Voted::unreadable},
        {"open fails", [] { booths::fault_seam::fail(Op::open, "Meetingb.vtd"); },
         Voted::unreadable},
        {"read fails", [] { booths::fault_seam::fail(Op::read, "Meetingb.vtd"); },
         Voted::unreadable},
        {"open runs out of descriptors", [] { booths::fault_seam::fail_call(1, EMFILE); },
         Voted::unreadable},
        {"open interrupted", [] { booths::fault_seam::fail_call(1, EINTR); }, Voted::yes},
        {"read interrupted", [] { booths::fault_seam::fail_call(2, EINTR); }, Voted::yes},
        {"link to elsewhere",
         [] {
             std::filesystem::remove("Meetingb.vtd");
             // The target holds the caller's own record, so following the link would give yes
             // instead of unreadable.
             write("elsewhere", "1Night Owl\r\n");
             std::filesystem::create_symlink("elsewhere", "Meetingb.vtd");
         },
         Voted::unreadable},
    };
    for (const Case& c : cases) {
        // A former case may have left a directory or a link here, and its fault armed. Both go
        // before the file is written, and prepare comes last so that has_voted is what meets the
        // new fault.
        std::filesystem::remove_all("Meetingb.vtd");
        booths::fault_seam::clear_faults();
        write("Meetingb.vtd", "1Alice\r\n2Night Owl\r\n");
        c.prepare();
        EXPECT_EQ(booths::has_voted(caller(), "Meetingb.vtd"), c.voted) << c.name;
    }
}

TEST_F(Votes, NamesBeginningWithDigitsAreStillTheirOwners) {
    // "32Pac" is read as vote 32 by the stored format; it is still 2Pac's record.
    struct Case {
        const char* votes;
        const char* user;
        Voted voted;
    };
    // With a name that begins with a digit, what is left before it must be a vote from 1 to 20:
    // 132Pac leaves 13 and matches, 212Pac leaves 21 and does not, 2Pac leaves nothing. Bob is
    // found even behind 99.
    const std::vector<Case> cases = {
        {"32Pac\r\n", "2Pac", Voted::yes}, {"132Pac\r\n", "2Pac", Voted::yes},
        {"2Pac\r\n", "2Pac", Voted::no},   {"212Pac\r\n", "2Pac", Voted::no},
        {"99Bob\r\n", "Bob", Voted::yes},  {" 3 Bob\r\n", " Bob", Voted::yes},
        {"3Bob\r\n", "Bo", Voted::no},     {"3Bob Smith\r\n", "Bob", Voted::no},
    };
    for (const Case& c : cases) {
        write("Meetingb.vtd", c.votes);
        set_user(c.user);
        EXPECT_EQ(booths::has_voted(caller(), "Meetingb.vtd"), c.voted)
            << c.votes << " / " << c.user;
    }
}

// A file whose last line lost its line end gets one before the next record.
TEST_F(Votes, AppendsAfterALineWithoutItsEndStartANewLine) {
    struct Case {
        const char* file;
        const char* before;
        Code (*append)();
        const char* after;
    };
    // A lone CR is completed, not followed by a second one. The index and the choices of a booth
    // keep the same rule as the votes.
    const std::vector<Case> cases = {
        {"Meetingb.vtd", "1Ann", [] { return booths::append_vote(caller(), "Meetingb.vtd", 2); },
         "1Ann\r\n2Night Owl\r\n"},
        {"Meetingb.vtd", "1Ann\r", [] { return booths::append_vote(caller(), "Meetingb.vtd", 2); },
         "1Ann\r\n2Night Owl\r\n"},
        {"booths.dat", "Food\r\nFood.dat",
         [] { return booths::append_index_record("New", "New.dat"); },
         "Food\r\nFood.dat\r\nNew\r\nNew.dat\r\n"},
        {"Meetingb.dat", "1\r\n1/1/1996\r\n0\r\nA\r\nQ\r\nCafe",
         [] { return booths::append_choice(caller(), "Meetingb.dat", "Park"); },
         "1\r\n1/1/1996\r\n0\r\nA\r\nQ\r\nCafe\r\nPark\r\n"},
    };
    for (const Case& c : cases) {
        make_booth("Meetingb");
        write(c.file, c.before);
        EXPECT_EQ(c.append(), Code::none) << c.file;
        EXPECT_EQ(read(c.file), c.after) << c.file;
    }
}

TEST(Percentage, RoundsHalvesUpwards) {
    struct Case {
        std::int64_t votes, total;
        int percent;
    };
    // 23 of 40 is 57.5 and gives 58, 1 of 8 is 12.5 and gives 13, while 1 of 3 stays at 33. A
    // total of 0 gives 0 and must not divide.
    const std::vector<Case> cases = {
        {23, 40, 58},     {1, 8, 13}, {1, 3, 33},  {15, 30, 50}, {10, 30, 33},
        {5, 30, 17},      {0, 7, 0},  {7, 7, 100}, {0, 0, 0},    {500'000, 1'000'000, 50},
        {1, 1'000'000, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(booths::percentage(c.votes, c.total), c.percent) << c.votes << "/" << c.total;
    }
}

} // namespace
} // namespace booth_test
