// A change of vote after voted_yet's scan: a new number as long as the old
// one is written where the record stands, and the file ends up byte for byte
// as the rewrite through "vtd.tmp" would leave it; anything else, or a file
// changed since the scan, takes the rewrite.
#include <sys/stat.h>

#include <string>

#include "app/boothfiles.h"
#include "booth_dir.h"

namespace booth_test {
namespace {

using booths::Code;

ino_t inode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct Change {
    const char* name;
    std::string votes; // the file before, Night Owl's records among them
    int ansnum;
    bool in_place;
    const char* voter = "Night Owl";
};
void PrintTo(const Change& c, std::ostream* os) {
    *os << c.name;
}

class ChangeInPlace : public BoothDir, public ::testing::WithParamInterface<Change> {};

// The same change made on a copy by the rewrite alone gives the expected bytes.
TEST_P(ChangeInPlace, LeavesTheBytesOfTheRewrite) {
    const Change& c = GetParam();
    set_user(c.voter);
    write("Rewrite.vtd", c.votes);
    ASSERT_EQ(booths::rewrite_voter_records("Rewrite.vtd", c.ansnum), Code::none);

    write("Meetingb.vtd", c.votes);
    const ino_t before = inode_of("Meetingb.vtd");
    ASSERT_EQ(booths::has_voted("Meetingb.vtd"), booths::Voted::yes);
    ASSERT_EQ(booths::change_vote_file("Meetingb.vtd", c.ansnum), Code::none);
    EXPECT_EQ(read("Meetingb.vtd"), read("Rewrite.vtd"));
    EXPECT_EQ(inode_of("Meetingb.vtd") == before, c.in_place) << "in place: the same file";
    EXPECT_FALSE(exists("vtd.tmp"));
}

const std::string others = "3Ada\r\n12Bob\r\n";

INSTANTIATE_TEST_SUITE_P(
    Records, ChangeInPlace,
    ::testing::Values(
        Change{"OneDigitToOneDigit", others + "1Night Owl\r\n5Dee\r\n", 9, true},
        Change{"TwoDigitsToTwoDigits", others + "10Night Owl\r\n5Dee\r\n", 20, true},
        Change{"SameNumberAgain", others + "4Night Owl\r\n", 4, true},
        Change{"FirstAndLastRecord", "2Night Owl\r\n" + others, 7, true},
        Change{"NineToTenTakesTheRewrite", others + "9Night Owl\r\n5Dee\r\n", 10, false},
        Change{"TenToNineTakesTheRewrite", others + "10Night Owl\r\n5Dee\r\n", 9, false},
        // The vote number is the digits before the name, 3 here.
        Change{"NameStartingWithDigits", "37Eleven\r\n" + others, 5, true, "7Eleven"},
        Change{"TwoRecordsOfTheVoter", "1Night Owl\r\n" + others + "2Night Owl\r\n", 3, false},
        Change{"LineFeedsAloneAreRewrittenAsCrLf", "3Ada\n1Night Owl\n", 2, false},
        Change{"BlankLineIsDropped", "3Ada\r\n\r\n1Night Owl\r\n", 2, false},
        Change{"LeadingBlanksAreDropped", "  3Ada\r\n1Night Owl\r\n", 2, false},
        Change{"LastLineWithoutLineEnd", "3Ada\r\n1Night Owl", 2, false},
        Change{"LeadingZeroTakesTheRewrite", "3Ada\r\n01Night Owl\r\n", 2, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ChangeInPlace, DigitsStraddlingASectorTakeTheRewrite) {
    set_user("Night Owl");
    // 511 bytes of other voters, then the record: its digits are bytes 511 and 512.
    std::string votes;
    for (int voter = 0; voter < 6; ++voter) votes += "1" + std::string(79, 'a' + voter) + "\r\n";
    votes += "1" + std::string(16, 'z') + "\r\n";
    ASSERT_EQ(votes.size(), 511u);
    write("Meetingb.vtd", votes + "12Night Owl\r\n");
    const ino_t before = inode_of("Meetingb.vtd");
    ASSERT_EQ(booths::has_voted("Meetingb.vtd"), booths::Voted::yes);
    ASSERT_EQ(booths::change_vote_file("Meetingb.vtd", 15), Code::none);
    EXPECT_EQ(read("Meetingb.vtd"), votes + "15Night Owl\r\n");
    EXPECT_NE(inode_of("Meetingb.vtd"), before);
}

// What the scan saw no longer holds: the change is made by the rewrite,
// which reads the file as it is now.
TEST_F(ChangeInPlace, FileChangedSinceTheScanTakesTheRewrite) {
    struct Case {
        const char* name;
        void (*meanwhile)();
        std::string expected;
    };
    for (const Case& c : {
             Case{"another node appended",
                  [] { write("Meetingb.vtd", read("Meetingb.vtd") + "4Eve\r\n"); },
                  "3Ada\r\n2Night Owl\r\n4Eve\r\n"},
             Case{"the voter's record was changed on another node",
                  [] { write("Meetingb.vtd", "3Ada\r\n5Night Owl\r\n"); },
                  "3Ada\r\n2Night Owl\r\n"},
             Case{"the file was replaced", [] { write("Meetingb.vtd", "1Night Owl\r\n3Ada\r\n"); },
                  "2Night Owl\r\n3Ada\r\n"},
         }) {
        SCOPED_TRACE(c.name);
        set_user("Night Owl");
        write("Meetingb.vtd", "3Ada\r\n1Night Owl\r\n");
        ASSERT_EQ(booths::has_voted("Meetingb.vtd"), booths::Voted::yes);
        c.meanwhile();
        ASSERT_EQ(booths::change_vote_file("Meetingb.vtd", 2), Code::none);
        EXPECT_EQ(read("Meetingb.vtd"), c.expected);
    }
}

// The place noted is for one file and one voter only.
TEST_F(ChangeInPlace, PlaceOfAnotherBoothOrVoterIsNotUsed) {
    set_user("Night Owl");
    write("Meetingb.vtd", "1Night Owl\r\n");
    write("Otherboo.vtd", "1Night Owl\r\n3Ada\r\n");
    ASSERT_EQ(booths::has_voted("Meetingb.vtd"), booths::Voted::yes);
    ASSERT_EQ(booths::change_vote_file("Otherboo.vtd", 2), Code::none);
    EXPECT_EQ(read("Otherboo.vtd"), "2Night Owl\r\n3Ada\r\n");
    ASSERT_EQ(booths::has_voted("Meetingb.vtd"), booths::Voted::yes);
    set_user("Ada");
    ASSERT_EQ(booths::change_vote_file("Meetingb.vtd", 4), Code::none);
    EXPECT_EQ(read("Meetingb.vtd"), "1Night Owl\r\n4Ada\r\n");
}

} // namespace
} // namespace booth_test
