// OrbGets: line editing with echo to the caller.
#include <string>
#include <vector>

#include "support/door_fixture.h"
#include "support/screen_text.h"

namespace door_test {
namespace {

// The size counts the terminating zero, so 21 leaves room for twenty characters and 1 for none.
struct GetsCase {
    const char* name;
    int size;
    std::vector<int> keys; // typed at the local keyboard
    const char* line;
    std::string echoed; // what the caller receives
};
void PrintTo(const GetsCase& c, std::ostream* os) {
    *os << c.name;
}

class GetsTest : public DoorSession, public ::testing::WithParamInterface<GetsCase> {};

TEST_P(GetsTest, EditsAndEchoes) {
    const GetsCase& c = GetParam();
    FakeLine& line = call_in();
    for (int key : c.keys) local_key(key);
    char buffer[64];
    // The filler makes a missing terminator show: the comparison would run on into the '#'
    // characters instead of stopping at a zero that happened to be there.
    std::memset(buffer, '#', sizeof buffer);

    EXPECT_EQ(OrbGets(buffer, c.size), buffer);
    EXPECT_STREQ(buffer, c.line);
    EXPECT_EQ(line.sent, c.echoed);
    // Keys that find the buffer full are still taken from the queue and dropped, up to and
    // including Enter.
    EXPECT_TRUE(console.keys.empty());
}

using GetsEchoTest = DoorSession;

// Plain char may be signed, which would turn bytes from 0x80 up into negative keys. The case with
// such letters lists them as integers for that reason.
std::vector<int> typed(const std::string& text) {
    return {text.begin(), text.end()};
}

// With size 3, "abc\bd" stores a and b and drops c without an echo. The backspace removes b and
// sends "\b \b", which steps back, blanks the cell and steps back again; d then fits, giving "ad".
// Codes above 255 are ignored except 339, which erases. Enter is echoed as "\n\r", in that order.
INSTANTIATE_TEST_SUITE_P(
    Lines, GetsTest,
    ::testing::Values(
        GetsCase{"SizeTwentyOneTakesTwenty", 21, typed("abcdefghijklmnopqrstuvwxy\r"),
                 "abcdefghijklmnopqrst", "abcdefghijklmnopqrst\n\r"},
        GetsCase{"FullBufferTakesKeysAgainAfterBackspace", 3, typed("abc\bd\r"), "ad",
                 "ab\b \bd\n\r"},
        GetsCase{"BackspaceOnEmptySendsNothing", 10, typed("\b\bx\r"), "x", "x\n\r"},
        GetsCase{"EnterOnEmptyGivesEmptyLine", 10, typed("\r"), "", "\n\r"},
        GetsCase{"SizeOneTakesNothing", 1, typed("a\r"), "", "\n\r"},
        GetsCase{"ExtendedKeysAreIgnored", 10, {'a', 328, 315, 'b', 13}, "ab", "ab\n\r"},
        GetsCase{"DeleteCharacterErasesLikeBackspace", 10, typed("Hello\x7F\x7Fp!\r"), "Help!",
                 "Hello\b \b\b \bp!\n\r"},
        GetsCase{"DeleteKeyErasesLikeBackspace", 10, {'a', 'b', 339, 13}, "a", "ab\b \b\n\r"},
        GetsCase{"ControlKeysAreNeitherStoredNorEchoed",
                 10,
                 {27, 'a', 9, 1, 0, 31, 10, 'b', 13},
                 "ab",
                 "ab\n\r"},
        GetsCase{"CodePage437LettersAreText",
                 10,
                 {0x80, 0x82, 0xFF, 13},
                 "\x80\x82\xFF",
                 "\x80\x82\xFF\n\r"}),
    CaseName());

TEST_F(GetsEchoTest, EchoMovesLocalScreenToNewLine) {
    for (int key : typed("yes\b\bo\r")) local_key(key);
    char buffer[8];
    EXPECT_STREQ(OrbGets(buffer, sizeof buffer), "yo");
    EXPECT_EQ(testing_support::screen_row_trimmed(1), "yo");
    // The echo of Enter must move both down and to the left edge, so row and column are checked
    // apart.
    EXPECT_EQ(UICursorRow(), 2);
    EXPECT_EQ(UICursorColumn(), 1);
}

TEST_F(GetsEchoTest, RemoteLineFeedAfterEnterIsNoKeyOfTheNextRead) {
    FakeLine& line = call_in();
    for (int key : typed("42\r\n7")) line.keys.push({key});
    char buffer[8];
    EXPECT_STREQ(OrbGets(buffer, sizeof buffer), "42");
    // A line feed left over from the first read would come out here in place of '7'.
    EXPECT_EQ(OrbGetch(), '7');
}

} // namespace
} // namespace door_test
