// A change of vote after voted_yet's scan: a new number as long as the old
// one is written where the record stands, and the file ends up byte for byte
// as the rewrite through "vtd.tmp" would leave it; anything else, or a record
// changed or moved since the scan, takes the rewrite. Votes appended since
// do not.
#include <sys/stat.h>

#include <string>

#include "app/booths/files.h"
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

// Another node's append: the same file, grown.
void append_to_same_file(std::string_view record) {
    std::FILE* out = std::fopen("Meetingb.vtd", "ab");
    std::fwrite(record.data(), 1, record.size(), out);
    std::fclose(out);
}

class ChangeInPlace : public BoothDir, public ::testing::WithParamInterface<Change> {};

// The same change made on a copy by the rewrite alone gives the expected bytes.
TEST_P(ChangeInPlace, LeavesTheBytesOfTheRewrite) {
    const Change& c = GetParam();
    set_user(c.voter);
    write("Rewrite.vtd", c.votes);
    ASSERT_EQ(booths::rewrite_voter_records(caller(), "Rewrite.vtd", c.ansnum), Code::none);

    write("Meetingb.vtd", c.votes);
    const ino_t before = inode_of("Meetingb.vtd");
    const booths::VotesScan scan = booths::has_voted(caller(), "Meetingb.vtd");
    ASSERT_EQ(scan.voted, booths::Voted::yes);
    ASSERT_EQ(booths::change_vote_file(caller(), "Meetingb.vtd", c.ansnum, scan), Code::none);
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
    const booths::VotesScan scan = booths::has_voted(caller(), "Meetingb.vtd");
    ASSERT_EQ(scan.voted, booths::Voted::yes);
    ASSERT_EQ(booths::change_vote_file(caller(), "Meetingb.vtd", 15, scan), Code::none);
    EXPECT_EQ(read("Meetingb.vtd"), votes + "15Night Owl\r\n");
    EXPECT_NE(inode_of("Meetingb.vtd"), before);
}

// Under the booth's lock the record is read back where the scan saw it and
// only the tail appended since is read: appends keep the change in place;
// a record changed, moved or doubled meanwhile takes the rewrite, which
// reads the file as it is now.
TEST_F(ChangeInPlace, WhatHappenedSinceTheScanDecides) {
    struct Case {
        const char* name;
        void (*meanwhile)();
        std::string expected;
        bool in_place;
    };
    for (const Case& c : {
             Case{"another node appended", [] { append_to_same_file("4Eve\r\n"); },
                  "3Ada\r\n2Night Owl\r\n4Eve\r\n", true},
             Case{"the caller voted on another node too",
                  [] { append_to_same_file("4Night Owl\r\n"); },
                  "3Ada\r\n2Night Owl\r\n2Night Owl\r\n", false},
             Case{"a line ending alone was appended", [] { append_to_same_file("4Eve\n"); },
                  "3Ada\r\n2Night Owl\r\n4Eve\r\n", false},
             Case{"the voter's record was changed on another node",
                  [] { write("Meetingb.vtd", "3Ada\r\n5Night Owl\r\n"); }, "3Ada\r\n2Night Owl\r\n",
                  false},
             Case{"the file was replaced",
                  [] {
                      write("Other.vtd", "1Night Owl\r\n3Ada\r\n");
                      std::rename("Other.vtd", "Meetingb.vtd");
                  },
                  "2Night Owl\r\n3Ada\r\n", false},
         }) {
        SCOPED_TRACE(c.name);
        write("Meetingb.vtd", "3Ada\r\n1Night Owl\r\n");
        const booths::VotesScan scan = booths::has_voted(caller(), "Meetingb.vtd");
        ASSERT_EQ(scan.voted, booths::Voted::yes);
        c.meanwhile();
        const ino_t before = inode_of("Meetingb.vtd");
        ASSERT_EQ(booths::change_vote_file(caller(), "Meetingb.vtd", 2, scan), Code::none);
        EXPECT_EQ(read("Meetingb.vtd"), c.expected);
        EXPECT_EQ(inode_of("Meetingb.vtd") == before, c.in_place);
    }
}

// A scan is used only for its own file and voter.
TEST_F(ChangeInPlace, ScanOfAnotherBoothOrVoterIsNotUsed) {
    write("Meetingb.vtd", "1Night Owl\r\n3Ada\r\n");
    write("Otherboo.vtd", "1Night Owl\r\n3Ada\r\n");
    const booths::VotesScan scan = booths::has_voted(caller(), "Meetingb.vtd");
    const ino_t other = inode_of("Otherboo.vtd");
    ASSERT_EQ(booths::change_vote_file(caller(), "Otherboo.vtd", 2, scan), Code::none);
    EXPECT_EQ(read("Otherboo.vtd"), "2Night Owl\r\n3Ada\r\n");
    EXPECT_NE(inode_of("Otherboo.vtd"), other);
    set_user("Ada");
    const ino_t meeting = inode_of("Meetingb.vtd");
    ASSERT_EQ(booths::change_vote_file(caller(), "Meetingb.vtd", 4, scan), Code::none);
    EXPECT_EQ(read("Meetingb.vtd"), "1Night Owl\r\n4Ada\r\n");
    EXPECT_NE(inode_of("Meetingb.vtd"), meeting);
}

} // namespace
} // namespace booth_test
