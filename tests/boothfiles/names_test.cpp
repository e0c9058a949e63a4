/*
 * Checks how a booth's subject becomes its file names. The subject maps to a base of up to eight
 * characters, and creation takes the first free name, shortening that base from its end. The votes
 * file shares the base, so a name counts as free only when neither file stands.
 */
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "app/booths/files.h"
#include "booth_dir.h"

namespace booth_test {
namespace {

using booths::Code;

// base holds a bare base for definition_base and a whole file name for creation.
struct NameCase {
    std::string subject;
    std::string base;
};

// The cut at eight comes with a one-for-one mapping: "What's up?" keeps "What's u", where the
// quote becomes a and the space b, giving "Whatasbu".
TEST(DefinitionBase, MapsTheFirstEightCharacters) {
    const std::vector<NameCase> cases = {
        {"Best pizza in town", "Bestbpiz"},
        {"What's up?", "Whatasbu"},
        {"Food", "Food"},
        {"   ", "bbb"},
        {"a.b*c?d/", "aabacada"},
        {"Caf\xe9 \x82t\xe9", "Cafabata"},
        {"Lunch today", "Lunchbto"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(booths::definition_base(c.subject), c.base) << c.subject;
}

TEST(VotesName, TakesTheBaseUpToTheFirstDot) {
    EXPECT_EQ(booths::votes_name("lunchbox.dat"), "lunchbox.vtd");
    EXPECT_EQ(booths::votes_name("F.dat"), "F.vtd");
    EXPECT_EQ(booths::votes_name("noextension"), "");
}

// "Meetingbx.dat" fails for its nine characters before the dot, one more than a base may have.
TEST(ValidDefinitionName, AcceptsOnlyPlainNamesOfThisDirectory) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Meetingb.dat", true}, {"F.dat", true},
        {"bbb.dat", true},      {"", false},
        {".dat", false},        {"../x.dat", false},
        {"a/b.dat", false},     {"..", false},
        {"Meeting.vtd", false}, {"Meetingbx.dat", false},
        {"a.b.dat", false},     {std::string("a\x01.dat"), false},
        {"Meetingb.da", false},
    };
    for (const auto& [name, valid] : cases) {
        EXPECT_EQ(booths::valid_definition_name(name), valid) << name;
    }
}

class Naming : public BoothDir {
  protected:
    static booths::Created create(std::string_view subject) {
        const std::array<std::string_view, 2> answers = {"Library", "Cafe"};
        return booths::create_definition(caller(), {subject, "Where?", answers, true, false});
    }
};

// The order of the cases counts: the second "Lunch today" finds Lunchbto.dat taken and drops one
// character.
TEST_F(Naming, NewBoothsTakeTheFirstFreeNameDownTheRule) {
    const std::vector<NameCase> cases = {
        {"Best pizza in town", "Bestbpiz.dat"},
        {"What's up?", "Whatasbu.dat"},
        {"Food", "Food.dat"},
        {"   ", "bbb.dat"},
        {"Lunch today", "Lunchbto.dat"},
        {"Lunch today", "Lunchbt.dat"},
        {"Best pizza in town", "Bestbpi.dat"},
    };
    for (const NameCase& c : cases) {
        const booths::Created created = create(c.subject);
        EXPECT_EQ(created.code, Code::none) << c.subject;
        EXPECT_EQ(created.filename, c.base) << c.subject;
        EXPECT_TRUE(exists(c.base));
    }
}

// Foo.dat itself is free, but a booth made there would start with the vote in Foo.vtd.
TEST_F(Naming, NamesHeldByADirectoryOrAStrayVotesFileArePassedOver) {
    std::filesystem::create_directory("Food.dat");
    write("Foo.vtd", "1Someone\r\n");
    EXPECT_EQ(create("Food").filename, "Fo.dat");
}

// The failure still carries the last name tried, here the one-character base.
TEST_F(Naming, EveryNameTakenFailsWithoutOverwriting) {
    for (const char* name : {"Food.dat", "Foo.dat", "Fo.dat", "F.dat"}) write(name, "keep");
    const booths::Created created = create("Food");
    EXPECT_EQ(created.code, Code::create_definition);
    EXPECT_EQ(created.filename, "F.dat");
    EXPECT_EQ(read("F.dat"), "keep");
    EXPECT_EQ(read("Food.dat"), "keep");
}

TEST_F(Naming, AFileThatCannotBeWrittenFailsAndLeavesNothing) {
    booths::fault_seam::fail(booths::fault_seam::Op::open, "Food.dat");
    EXPECT_EQ(create("Food").code, Code::create_definition);
    booths::fault_seam::clear_faults();
    // Unlike the open fault, this one strikes once Food.dat exists, so creation has to remove it
    // again.
    booths::fault_seam::fail(booths::fault_seam::Op::write, "Food.dat");
    const booths::Created created = create("Food");
    EXPECT_EQ(created.code, Code::create_definition);
    EXPECT_EQ(created.filename, "Food.dat");
    EXPECT_FALSE(exists("Food.dat"));
}

} // namespace
} // namespace booth_test
