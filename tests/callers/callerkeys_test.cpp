// The caller's keys: what today's terminals send for cursor and editing keys,
// decoded however the bytes are split, and what the door makes of them.
#include <string>
#include <vector>

#include "app/screens/pollwick.h"
#include "door/comm/caller_keys.h"
#include "support/door_fixture.h"

namespace callers_test {
namespace {

using namespace std::chrono_literals;
using door::caller_escape_wait;
using door::caller_late_tail;
namespace ck = door::caller_keys;

constexpr int Esc = 27;

struct KeyCase {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
};
// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes when
// a check fails.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes keys only as long as the decoder has one ready at this time; a sequence still held stays
// inside it for a later call with a later time.
std::vector<int> drain(door::CallerKeyDecoder& decoder, host::Millis now) {
    std::vector<int> keys;
    while (decoder.ready(now)) keys.push_back(decoder.take());
    return keys;
}

void push(door::CallerKeyDecoder& decoder, std::string_view bytes, host::Millis now) {
    // The cast keeps bytes from 0x80 up from becoming negative where char is signed.
    for (const char c : bytes) decoder.push(static_cast<std::uint8_t>(c), now);
}

class CallerKeyBytes : public ::testing::TestWithParam<KeyCase> {};

// The second part comes just inside the wait; the end is settled after it.
TEST_P(CallerKeyBytes, DecodeAlikeAtEverySplit) {
    const KeyCase& c = GetParam();
    // Both ends are included, so one pass has an empty first part and one an empty second part:
    // the three bytes of ESC [ A make four passes.
    for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
        door::CallerKeyDecoder decoder;
        push(decoder, c.bytes.substr(0, split), 0ms);
        std::vector<int> keys = drain(decoder, 0ms);
        // One millisecond short of the wait, a held Escape must still join what follows. With ESC
        // [ A split after its first byte the result is one up key, not Escape, '[' and 'A'.
        const host::Millis later = caller_escape_wait - 1ms;
        push(decoder, c.bytes.substr(split), later);
        for (int key : drain(decoder, later)) keys.push_back(key);
        // A full wait after the second part, whatever was held is settled: a lone ESC comes out as
        // 27, while the unfinished ESC [ 1 yields no key.
        for (int key : drain(decoder, later + caller_escape_wait)) keys.push_back(key);
        EXPECT_EQ(keys, c.keys) << "split after " << split << " bytes";
        EXPECT_FALSE(decoder.deadline()) << "nothing left held";
    }
}

// A sequence that breaks off loses its own bytes but not the key that broke it: ESC [ and Enter
// give 13 alone. ESC before a byte that starts no sequence gives both, as with ESC x.
INSTANTIATE_TEST_SUITE_P(
    Terminals, CallerKeyBytes,
    ::testing::Values(
        KeyCase{"CursorKeys", "\x1b[A\x1b[B\x1b[D\x1b[C", {ck::up, ck::down, ck::left, ck::right}},
        KeyCase{"ApplicationCursorKeys",
                "\x1bOA\x1bOB\x1bOD\x1bOC",
                {ck::up, ck::down, ck::left, ck::right}},
        KeyCase{"HomeAndEnd", "\x1b[H\x1b[F\x1bOH\x1bOF", {ck::home, ck::end, ck::home, ck::end}},
        KeyCase{"Vt220EditingKeypad",
                "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
                {ck::home, ck::insert, ck::del, ck::end, ck::page_up, ck::page_down}},
        KeyCase{"ModifiersAreIgnored", "\x1b[1;5A\x1b[3;2~", {ck::up, ck::del}},
        KeyCase{"KeysBetweenLetters",
                "Red\x1b[A\x1b[D\x1b[C\x1b[BX",
                {'R', 'e', 'd', ck::up, ck::left, ck::right, ck::down, 'X'}},
        KeyCase{"LoneEscapeAfterTheWait", "\x1b", {Esc}},
        KeyCase{"EscapeThenALetter", "\x1bx", {Esc, 'x'}},
        KeyCase{"EscapeThenACursorKey", "\x1b\x1b[A", {Esc, ck::up}},
        KeyCase{"BrokenOffByEnter", "\x1b[\r", {13}},
        KeyCase{"BrokenOffAtTheEnd", "a\x1b[1", {'a'}},
        KeyCase{"UnknownSequenceIsSwallowed", "\x1b[99~z", {'z'}},
        KeyCase{"KeypadEnterStaysEnter", "\x1bOM", {13}},
        KeyCase{"DeleteCharacterPasses", "\x7f\b", {127, 8}}),
    door_test::CaseName());

// Whatever a caller's extended key is compared against as a character, it is none.
TEST(CallerKeyCodes, HaveALowByteThatIsNoCharacter) {
    for (int key : {ck::up, ck::down, ck::left, ck::right, ck::home, ck::end, ck::page_up,
                    ck::page_down, ck::insert, ck::del}) {
        EXPECT_EQ(key & 0xFF, 0) << key;
        EXPECT_TRUE(door::is_extended_key(key)) << key;
        // A code above 0x7FFF would turn negative in a signed 16-bit integer.
        EXPECT_LE(key, 0x7FFF) << "fits the 16-bit key code";
    }
}

struct LateTailCase {
    const char* name;
    host::Millis after; // since the lone Escape arrived
    std::string rest;
    std::vector<int> keys; // after the Escape
};
void PrintTo(const LateTailCase& c, std::ostream* os) {
    *os << c.name;
}

// A link that held a cursor key's tail back: ESC, then "[A" later than the
// escape wait. Within the late bound the tail is dropped whole, however it
// is split; later, or when it is no tail, it is typed.
class LateTail : public ::testing::TestWithParam<LateTailCase> {};

TEST_P(LateTail, AfterALoneEscape) {
    const LateTailCase& c = GetParam();
    for (std::size_t split = 0; split <= c.rest.size(); ++split) {
        door::CallerKeyDecoder decoder;
        push(decoder, "\x1b", 10ms);
        EXPECT_FALSE(decoder.ready(10ms + caller_escape_wait - 1ms));
        EXPECT_EQ(decoder.deadline(), 10ms + caller_escape_wait);
        EXPECT_EQ(drain(decoder, 10ms + caller_escape_wait), std::vector<int>{Esc});
        const host::Millis at = 10ms + c.after;
        push(decoder, c.rest.substr(0, split), at);
        std::vector<int> keys = drain(decoder, at);
        push(decoder, c.rest.substr(split), at);
        for (int key : drain(decoder, at)) keys.push_back(key);
        for (int key : drain(decoder, at + caller_escape_wait)) keys.push_back(key);
        EXPECT_EQ(keys, c.keys) << "split after " << split << " bytes";
        EXPECT_FALSE(decoder.deadline());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, LateTail,
    ::testing::Values(LateTailCase{"CursorKeyTailDropped", 300ms, "[Ax", {'x'}},
                      LateTailCase{"ApplicationKeyTailDropped", 600ms, "OBx", {'x'}},
                      LateTailCase{"ParametersAndTildeDropped", 900ms, "[3;5~x", {'x'}},
                      LateTailCase{"LinuxFunctionKeyDropped", 300ms, "[[Ax", {'x'}},
                      LateTailCase{"AtTheBound", caller_late_tail, "[B", {}},
                      LateTailCase{"PastTheBoundIsTyped", caller_late_tail + 1ms, "[A", {'[', 'A'}},
                      LateTailCase{"NoTailIsTyped", 300ms, "[1\r", {'[', '1', 13}},
                      LateTailCase{"OtherTextIsTyped", 300ms, "A[A", {'A', '[', 'A'}},
                      LateTailCase{"TailBrokenOffIsTyped", 300ms, "[1", {'[', '1'}},
                      LateTailCase{"ANewSequenceAfterIt", 300ms, "[\x1b[B", {'[', ck::down}}),
    door_test::CaseName());

// ---- Through the door ------------------------------------------------------

class CallerTypes : public door_test::DoorSession {
  protected:
    void type(std::string_view bytes, host::Millis at = 0ms) {
        for (const char c : bytes) line->keys.push({static_cast<unsigned char>(c), at});
    }
    void SetUp() override {
        DoorSession::SetUp();
        line = &call_in();
    }
    door_test::FakeLine* line = nullptr;
};

TEST_F(CallerTypes, EditingKeysNeverReachTheLine) {
    // Two DELs cut Hello to Hel, p! makes it Help!, and the Delete key's sequence takes the ! off
    // again. The cursor keys and page up add nothing to the text.
    type("Hello\x7f\x7fp!\x1b[A\x1b[D\x1b[3~\x1b[C\x1b[B \x1bOA\x1b[5~X\r");
    char buffer[40];
    EXPECT_STREQ(OrbGets(buffer, sizeof buffer), "Help X");
    EXPECT_EQ(line->sent, "Hello\b \b\b \bp!\b \b X\n\r");
}

// ESC c resets a terminal: stored in a booth's subject it would reach every
// later reader. Alt+letter (ESC and the letter) is the letter alone.
TEST_F(CallerTypes, EscapeAndControlBytesAtAPromptAreNeitherStoredNorEchoed) {
    type("\x1b"
         "cats\x1b"
         "d\t\x01\x7f\x7f\x1b[3~!\r");
    char buffer[40];
    EXPECT_STREQ(OrbGets(buffer, sizeof buffer), "ca!");
    EXPECT_EQ(line->sent, "catsd\b \b\b \b\b \b!\n\r");
}

// Up was the A of ANSI, Right the C of Create, Left the D of Delete, PgDn
// the Q of Quit, Insert the R of Results.
TEST_F(CallerTypes, CursorKeysAtTheMenuStartNothing) {
    const std::string keys[] = {"\x1b[A", "\x1b[C", "\x1b[D", "\x1b[6~", "\x1b[2~", "\x1bOB"};
    for (const std::string& key : keys) {
        type(key);
        EXPECT_EQ(menu(), 1000) << "redrawn, as for any other key";
        EXPECT_EQ(OrbAnsiColor, 1);
    }
    // A plain q quits at once, so the sequences before it left no byte waiting that the menu would
    // read first.
    type("q");
    EXPECT_EQ(menu(), 0);
}

TEST_F(CallerTypes, AnEscapeAloneArrivesAfterTheWait) {
    type("\x1b", 1s);
    EXPECT_EQ(OrbGetch(), Esc);
    // The Escape arrives at 1s, so it may not be returned before one wait has passed, and it must
    // not be held for a second one.
    EXPECT_GE(clock.since_start(), 1s + caller_escape_wait);
    EXPECT_LT(clock.since_start(), 1s + 2 * caller_escape_wait);
}

// PgDn's low byte is the Q of Quit; the sysop ends a session with F9.
TEST_F(CallerTypes, TheSysopsPageDownIsNoQuit) {
    local_key(host::key::page_down);
    EXPECT_EQ(menu(), 1000);
}

} // namespace
} // namespace callers_test
