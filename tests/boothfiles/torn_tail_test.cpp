// A file whose end is a run of NULs, as ext4 may leave an append whose size
// reached the disk before its bytes: the readers take the torn last line
// for none, and the next append cuts the file back to its last whole record
// (logged once) before it writes, so later records stay aligned.
#include <string>
#include <vector>

#include "app/booths/files.h"
#include "booth_dir.h"

namespace booth_test {
namespace {

using booths::Code;
using booths::IndexRecord;

class TornTail : public BoothDir {};

const std::string nuls(25, '\0');
const std::string four_booths = "A\r\nA.dat\r\nB\r\nB.dat\r\nC\r\nC.dat\r\nD\r\nD.dat\r\n";

TEST_F(TornTail, TwoCreationsAfterANulTailAreListedInTheirPlaces) {
    for (const char* base : {"A", "B", "C", "D"}) make_booth(base);
    // A bare NUL run, and one whose append had begun to land.
    for (const std::string& tail : {nuls, "E\r\nE.d" + nuls}) {
        SCOPED_TRACE(tail.size());
        write("booths.dat", four_booths + tail);
        std::remove("error.log");
        std::remove("Alpha.dat");
        std::remove("Beta.dat");
        ASSERT_EQ(booths::read_index()->size(), 4u);
        const std::string_view answers[] = {"Yes", "No"};
        set_user("Ann");
        ASSERT_EQ(booths::create_booth_files(caller(), {"Alpha", "First?", answers}).code,
                  Code::none);
        set_user("Bob");
        ASSERT_EQ(booths::create_booth_files(caller(), {"Beta", "Second?", answers}).code,
                  Code::none);
        EXPECT_EQ(read("booths.dat"), four_booths + "Alpha\r\nAlpha.dat\r\nBeta\r\nBeta.dat\r\n");
        const auto records = booths::read_index();
        ASSERT_EQ(records->size(), 6u);
        EXPECT_EQ((*records)[4], (IndexRecord{"Alpha", "Alpha.dat"}));
        EXPECT_EQ((*records)[5], (IndexRecord{"Beta", "Beta.dat"}));
        EXPECT_EQ(booths::read_definition("Beta.dat")->question, "Second?");
        EXPECT_EQ(read("error.log"),
                  "12/21/1996 - Ann - booths.dat ended in NULs, cut to its last whole record: "
                  "code 1330\r\n");
    }
}

TEST_F(TornTail, VotesAndChoicesDropTheTornLineAndAppendAfterTheLastWholeOne) {
    struct Case {
        const char* name;
        std::string votes;
        std::string after; // the votes file once Cy has voted 1
        std::int64_t total_before;
    };
    const std::vector<Case> cases = {
        {"NULs alone", "1Ann\r\n" + nuls, "1Ann\r\n1Cy\r\n", 1},
        {"a record begun", "1Ann\r\n2Bo" + nuls, "1Ann\r\n1Cy\r\n", 1},
        // No NULs: a last line that only lost its line end is a record.
        {"no line end", "1Ann\r\n2Bob", "1Ann\r\n2Bob\r\n1Cy\r\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make_booth("Poll", c.votes);
        EXPECT_EQ(booths::tally_votes("Poll.vtd").total, c.total_before);
        set_user("Bob");
        EXPECT_EQ(booths::has_voted(caller(), "Poll.vtd") == booths::Voted::yes,
                  c.after.find("Bob") != std::string::npos);
        set_user("Cy");
        ASSERT_EQ(booths::append_vote(caller(), "Poll.vtd", 1), Code::none);
        EXPECT_EQ(read("Poll.vtd"), c.after);
    }

    make_booth("Poll");
    write("Poll.dat", read("Poll.dat") + "Pa" + nuls);
    EXPECT_EQ(booths::read_definition("Poll.dat")->answers,
              (std::vector<std::string>{"A", "B", "C"}));
    int number = 0;
    ASSERT_EQ(booths::append_choice(caller(), "Poll.dat", "Park", &number), Code::none);
    EXPECT_EQ(number, 4);
    EXPECT_EQ(booths::read_definition("Poll.dat")->answers,
              (std::vector<std::string>{"A", "B", "C", "Park"}));
}

} // namespace
} // namespace booth_test
