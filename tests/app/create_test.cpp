// The booth creation dialogue and what it stores.
#include "booth_session.h"

namespace booth_test {
namespace {

class Creation : public BoothSession {
  protected:
    // Subject, question and choices typed; an empty answer ends the choices.
    void dialogue(const std::string& subject, const std::string& question,
                  const std::vector<std::string>& choices) {
        lines({subject, question});
        lines(choices);
        if (choices.size() < 20) line();
    }
    std::int16_t create() {
        std::int16_t result = -1;
        EXPECT_TRUE(run([&] { result = create_booth(); })) << "keys ran out";
        EXPECT_TRUE(console.keys.empty()) << "keys left over";
        return result;
    }
};

TEST_F(Creation, SavesTheBoothIndexesAndSelectsIt) {
    dialogue("Best pizza in town", "Where is the best pizza?", {"Luigi's", "Tony's"});
    type("ynyy"); // others may add, not anonymous, save, vote now
    EXPECT_EQ(create(), 1);
    EXPECT_EQ(read_file("Bestbpiz.dat"), crlf({"1", "12/21/1996", "0", "Night Owl",
                                               "Where is the best pizza?", "Luigi's", "Tony's"}));
    EXPECT_EQ(read_file("booths.dat"), crlf({"Best pizza in town", "Bestbpiz.dat"}));
    EXPECT_STREQ(data_filename, "Bestbpiz.dat");
    EXPECT_STREQ(vtd_file, "Bestbpiz.vtd");
    EXPECT_STREQ(OrbDoorName, "User is creating a booth.");
    EXPECT_EQ(colour_of("Would you like to vote on this booth now? (Y/N)"), 0x09);
}

TEST_F(Creation, SameSubjectTwiceGetsAShorterNameAndBothAreIndexed) {
    dialogue("Lunch today", "Where?", {"Deli"});
    type("nnyn");
    EXPECT_EQ(create(), 0);
    dialogue("Lunch today", "When?", {});
    type("nyyn"); // this one anonymous
    EXPECT_EQ(create(), 0);
    EXPECT_EQ(read_file("Lunchbto.dat"),
              crlf({"0", "12/21/1996", "0", "Night Owl", "Where?", "Deli"}));
    EXPECT_EQ(read_file("Lunchbt.dat"), crlf({"0", "12/21/1996", "1", "Night Owl", "When?"}));
    EXPECT_EQ(read_file("booths.dat"),
              crlf({"Lunch today", "Lunchbto.dat", "Lunch today", "Lunchbt.dat"}));
}

TEST_F(Creation, TwentyChoicesSkipTheAdditionQuestionAndForbidAdditions) {
    dialogue("Twenty", "Pick one", numbered_choices(20));
    type("nyn"); // not anonymous, save, no vote
    EXPECT_EQ(create(), 0);
    std::vector<std::string> expected = {"0", "12/21/1996", "0", "Night Owl", "Pick one"};
    for (const std::string& choice : numbered_choices(20)) expected.push_back(choice);
    EXPECT_EQ(read_file("Twenty.dat"), crlf(expected));
    EXPECT_FALSE(find("add their own choice"));
}

TEST_F(Creation, ControlCharactersNeverReachTheFiles) {
    // The last choice is empty once cleaned, so it ends the list. DEL is
    // Backspace: it takes the question mark back.
    dialogue("Pi\x1bzz\x1f"
             "a",
             "Why\t?\x7f!", {"A\x1b[31mB", "\x07\x1b"});
    type("ynyn");
    EXPECT_EQ(create(), 0);
    EXPECT_EQ(read_file("Pizza.dat"),
              crlf({"1", "12/21/1996", "0", "Night Owl", "Why!", "A[31mB"}));
    EXPECT_EQ(read_file("booths.dat"), crlf({"Pizza", "Pizza.dat"}));
}

struct AbortCase {
    const char* name;
    std::vector<std::string> answers;
    std::string keys;
    bool message; // "Booth creation aborted!" shown
};
void PrintTo(const AbortCase& c, std::ostream* out) {
    *out << c.name;
}

class CreationAborts : public Creation, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(CreationAborts, WritesNothing) {
    const AbortCase& c = GetParam();
    lines(c.answers);
    type(c.keys);
    EXPECT_EQ(create(), 0);
    EXPECT_TRUE(names().empty());
    if (c.message) {
        EXPECT_EQ(colour_of("Booth creation aborted!"), 0x0D);
    } else {
        EXPECT_FALSE(find("aborted"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogue, CreationAborts,
    ::testing::Values(AbortCase{"EmptySubject", {""}, "", true},
                      AbortCase{"SubjectOfControlCharactersOnly", {"\x1b\x01"}, "", true},
                      AbortCase{"EmptyQuestion", {"Food", ""}, "", true},
                      AbortCase{"NoAtSave", {"Food", "Which?", ""}, "nnn", false}));

struct FieldCase {
    const char* name;
    int ansi;
    std::uint8_t field_colour;
};
void PrintTo(const FieldCase& c, std::ostream* out) {
    *out << c.name;
}

class CreationFields : public Creation, public ::testing::WithParamInterface<FieldCase> {};

// Every answer starts right after its prompt; with ANSI in a drawn field.
TEST_P(CreationFields, AnswersStartAfterTheirPrompts) {
    OrbAnsiColor = static_cast<std::int16_t>(GetParam().ansi);
    dialogue("S", "Q", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    type("nnn");
    EXPECT_EQ(create(), 0);
    // Each one-character answer takes two keys; answer i starts at key 2i.
    auto start_of = [&](std::size_t answer) { return console.seen.at(2 * answer).cursor; };
    EXPECT_EQ(start_of(0), (Position{2, 41}));
    EXPECT_EQ(start_of(1), (Position{5, 1}));
    EXPECT_EQ(start_of(2), (Position{8, 12}));
    EXPECT_EQ(start_of(10), (Position{16, 12}));
    EXPECT_EQ(start_of(11), (Position{17, 13}));
    std::uint8_t colour = GetParam().field_colour;
    EXPECT_EQ(attr(2, 60), colour);                    // subject field end
    EXPECT_EQ(attr(5, 79), colour);                    // question field end
    EXPECT_EQ(attr(8, 61), colour);                    // choice 1
    EXPECT_EQ(attr(17, 62), colour);                   // choice 10
    EXPECT_EQ(attr(2, 1), OrbAnsiColor ? 0x0D : 0x07); // the prompt
}

INSTANTIATE_TEST_SUITE_P(Modes, CreationFields,
                         ::testing::Values(FieldCase{"Ansi", 1, 0x1F},
                                           FieldCase{"Plain", 0, 0x07}));

struct FailureCase {
    const char* name;
    const char* blocking_directory; // stands where a file must be written
    const char* text;
    int line_feeds; // rows between the save question and the text
    const char* code;
    bool definition_left; // "A.dat" written and left behind
};
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class CreationFailures : public Creation, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CreationFailures, AreLoggedAndShownInLightMagenta) {
    const FailureCase& c = GetParam();
    std::filesystem::create_directory(c.blocking_directory);
    dialogue("A", "Q", {});
    type("nny");
    EXPECT_EQ(create(), 0);
    std::optional<Position> save = find("Save this booth? (Y/N): ");
    ASSERT_TRUE(save);
    EXPECT_EQ(find(c.text), (Position{save->row + c.line_feeds, 1}));
    EXPECT_EQ(colour_of(c.text), 0x0D);
    EXPECT_NE(read_file("error.log").find(c.code), std::string::npos);
    EXPECT_EQ(std::filesystem::is_regular_file("A.dat"), c.definition_left);
}

INSTANTIATE_TEST_SUITE_P(Files, CreationFailures,
                         ::testing::Values(
                             // "A.dat" is taken and a one-character base cannot be shortened.
                             FailureCase{"DefinitionFileNotCreated", "A.dat",
                                         "Error.  See ERROR.LOG", 1, "code 408", false},
                             // The definition file goes again: no unlisted booth is left.
                             FailureCase{"IndexNotAppended", "booths.dat", "Error.  See ERROR.LOG",
                                         2, "code 433", false}));

} // namespace
} // namespace booth_test
