// A change of vote leaves every other record as it reads: control bytes in
// a damaged votes file neither make a vote of a record counted for no
// choice nor change another voter's name.
#include <string>

#include "app/booths/files.h"
#include "booth_dir.h"

namespace booth_test {
namespace {

class ChangeVoteOtherRecords : public BoothDir {};

TEST_F(ChangeVoteOtherRecords, KeepTheirNumberAndName) {
    const std::string before = "1Ann\r\n\x01 5Bob\r\n2Cy\rX\r\n3Night Owl\r\n\x7f"
                               "7Dee\r\n";
    make_booth("Meetingb", before);
    set_user("Night Owl");
    const booths::Tally tally = booths::tally_votes("Meetingb.vtd");

    ASSERT_EQ(booths::change_vote_file(caller(), "Meetingb.vtd", 4), booths::Code::none);
    EXPECT_EQ(read("Meetingb.vtd"), "1Ann\r\n\x01 5Bob\r\n2Cy\rX\r\n4Night Owl\r\n\x7f"
                                    "7Dee\r\n");
    const booths::Tally changed = booths::tally_votes("Meetingb.vtd");
    EXPECT_EQ(changed.total, tally.total);
    EXPECT_EQ(changed.counts[4], 0); // nobody voted for choice 5
    EXPECT_EQ(changed.counts[6], 0);
}

} // namespace
} // namespace booth_test
