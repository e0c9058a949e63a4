// The caller's line: its character set stage and the whole pipeline (telnet,
// character set, Enter rule, keys) as byte tables split anywhere; then what
// a prompt and a hot key make of a link that splits or joins keys, and of
// callers behind a BBS that translates only what the door sends.
#include <string>
#include <vector>

#include "door/comm/caller_line.h"
#include "door/comm/telnet_comm.h"
#include "support/door_fixture.h"
#include "support/telnet_bytes.h"

namespace callers_test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using door::caller_escape_wait;
namespace ck = door::caller_keys;

// The span only points into the string. A temporary passed here lives until the end of the call it
// is used in, so the receiver must copy the bytes it holds back.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// ---- The character set stage -----------------------------------------------

struct TextCase {
    const char* name;
    door::Charset charset;
    std::string received;
    // The expected text is in code page 437 for UTF-8 callers too, as that is what the decoder
    // puts out in either mode.
    std::string cp437;
};
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class CallerTextBytes : public ::testing::TestWithParam<TextCase> {};

// The second part comes within the wait; what is left is settled after it.
TEST_P(CallerTextBytes, SplitAnywhere) {
    const TextCase& c = GetParam();
    // The split runs from 0 to the full length, so either part may also be empty.
    for (std::size_t split = 0; split <= c.received.size(); ++split) {
        door::CallerTextDecoder decoder;
        std::vector<std::uint8_t> out;
        decoder.push(bytes_of(c.received.substr(0, split)), c.charset, 0ms, out);
        // One millisecond before the wait is over, a lead byte held from the first part can still
        // be completed.
        decoder.push(bytes_of(c.received.substr(split)), c.charset, caller_escape_wait - 1ms, out);
        // A byte held since the first push at 0 ms may not fall due before the full wait has
        // passed.
        ASSERT_TRUE(!decoder.deadline() || *decoder.deadline() >= caller_escape_wait);
        // Without this the lead byte at the end of "a\xC3" would stay held and be missing from the
        // output.
        decoder.settle(out);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.cp437) << "split after " << split;
    }
}

// In code page 437 mode only a whole, valid UTF-8 sequence is translated: C3 A9 becomes 82, while
// C3 before a bracket stays. In E2 94 C3 A9 the first two bytes are kept as they are and the last
// two become 82. The euro sign has no code page 437 form and gives a question mark. The lone 8A is
// a letter in one mode and a question mark in the other.
INSTANTIATE_TEST_SUITE_P(
    Callers, CallerTextBytes,
    ::testing::Values(
        TextCase{"Utf8InCodePage437Mode", door::Charset::cp437, "Caf\xC3\xA9", "Caf\x82"},
        TextCase{"ThreeByteUtf8InCodePage437Mode", door::Charset::cp437, "\xE2\x94\x80!", "\xC4!"},
        TextCase{"Utf8WithoutACodePage437Form", door::Charset::cp437, "\xE2\x82\xAC", "?"},
        TextCase{"LoneHighByteStaysCodePage437", door::Charset::cp437, "Cr\x8Ame", "Cr\x8Ame"},
        TextCase{"BoxPiecesInARowStay", door::Charset::cp437, "\xC4\xC4\xCD", "\xC4\xC4\xCD"},
        TextCase{"LeadByteThenTextStays", door::Charset::cp437, "\xC3(", "\xC3("},
        TextCase{"LeadByteAtTheEndStays", door::Charset::cp437, "a\xC3", "a\xC3"},
        TextCase{"OverlongFormStays", door::Charset::cp437, "\xC0\x80", "\xC0\x80"},
        TextCase{"BrokenThenWhole", door::Charset::cp437, "\xE2\x94\xC3\xA9", "\xE2\x94\x82"},
        TextCase{"Utf8Caller", door::Charset::utf8, "Caf\xC3\xA9", "Caf\x82"},
        TextCase{"Utf8CallersLoneHighByteIsAQuestionMark", door::Charset::utf8, "Cr\x8Ame",
                 "Cr?me"}),
    door_test::CaseName());

// ---- The whole line ------------------------------------------------------------

struct LineCase {
    const char* name;
    // True puts a telnet codec before the character set stage; false leaves the bytes as they
    // come.
    bool telnet;
    std::string received;
    std::vector<int> keys;
};
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes just the keys that are ready at this time. A lone escape is not ready until its wait is
// over, so the same line can yield more when asked later without new bytes.
std::vector<int> keys_at(door::CallerLine& line, host::Millis now) {
    std::vector<int> keys;
    while (line.key_waiting(now)) keys.push_back(line.take_key(now));
    return keys;
}

class CallerLineBytes : public ::testing::TestWithParam<LineCase> {};

TEST_P(CallerLineBytes, SplitAnywhere) {
    const LineCase& c = GetParam();
    for (std::size_t split = 0; split <= c.received.size(); ++split) {
        door::CallerLine line(c.telnet ? door::make_telnet_codec() : nullptr);
        std::vector<std::uint8_t> wire;
        line.start(wire);
        line.push(bytes_of(c.received.substr(0, split)), 0ms, wire);
        // The keys are drained before the second part arrives, so a key given out too early, such
        // as an escape that was to begin a cursor key, shows up in the result.
        std::vector<int> keys = keys_at(line, 0ms);
        const host::Millis later = caller_escape_wait - 1ms;
        line.push(bytes_of(c.received.substr(split)), later, wire);
        for (int key : keys_at(line, later)) keys.push_back(key);
        // A full wait after the last byte, whatever was held has been settled: the lone escape
        // comes out as 27 here, and the unfinished "\x1B[1;" comes to nothing.
        for (int key : keys_at(line, later + caller_escape_wait)) keys.push_back(key);
        EXPECT_EQ(keys, c.keys) << "split after " << split;
        EXPECT_FALSE(line.deadline()) << "nothing left held";
    }
}

using telnet::iac;
// Telnet commands are taken out first, so one standing between ESC [ and A, or between C3 and A9,
// does not break the key or the letter. A doubled IAC is the single byte FF, and the NUL after a
// CR gives no key of its own.
INSTANTIATE_TEST_SUITE_P(
    Callers, CallerLineBytes,
    ::testing::Values(
        LineCase{"TextAndEnter", false, "Hi\r\n", {'H', 'i', 13}},
        LineCase{"Utf8LetterThenCursorKey", false, "\xC3\xA9\x1B[D\r", {0x82, ck::left, 13}},
        LineCase{"TelnetCommandsInsideKeys",
                 true,
                 "a"s + telnet::command(telnet::do_, telnet::sga) + "\x1B[" + iac + telnet::nop +
                     "A\r" + '\0',
                 {'a', ck::up, 13}},
        LineCase{"TelnetDoubledIacIsCodePage437",
                 true,
                 "x"s + iac + iac + "\xC3" + iac + telnet::nop + "\xA9",
                 {'x', 0xFF, 0x82}},
        LineCase{"LoneEscapeThenLetters", false, "\x1B", {27}},
        LineCase{"BrokenSequenceIsDroppedWhole", false, "\x1B[1;", {}}),
    door_test::CaseName());

TEST(CallerLine, TelnetAnswersGoToTheWireAndFramedOutputDoublesIac) {
    door::CallerLine line(door::make_telnet_codec());
    std::vector<std::uint8_t> wire;
    line.push(bytes_of(telnet::command(telnet::will, telnet::linemode)), 0ms, wire);
    EXPECT_EQ(std::string(wire.begin(), wire.end()),
              telnet::command(telnet::dont, telnet::linemode));
    // The answer is still in the buffer and would otherwise stand before the framed output in the
    // next check.
    wire.clear();
    line.frame(bytes_of("\xFF"), wire);
    EXPECT_EQ(std::string(wire.begin(), wire.end()), "\xFF\xFF");
    // Negotiation is answered on the wire and must never reach the door as a key.
    EXPECT_FALSE(line.key_waiting(0ms));
}

// ---- Through the door --------------------------------------------------------

class LinkCaller : public door_test::DoorSession {
  protected:
    void SetUp() override {
        DoorSession::SetUp();
        // The base fixture has to be set up before the call comes in. The pointer is only borrowed
        // from it.
        line = &call_in();
    }
    // Each byte carries the time it arrives. Bytes given the same time stand for one read of the
    // link, which the hot key cases depend on.
    void arrive(std::string_view bytes, host::Millis at) {
        for (const char c : bytes) line->keys.push({static_cast<unsigned char>(c), at});
    }
    door_test::FakeLine* line = nullptr;
};

// A congested link held the rest of a cursor key back past the escape wait.
TEST_F(LinkCaller, ACursorKeySplitByTheLinkTypesNothingAtAPrompt) {
    // The up key comes in two pieces and the down key in three. Their late tails "[A", "O" and "B"
    // must be neither stored nor echoed, which is why the text sent back is checked as well.
    arrive("ab\x1B", 0ms);
    arrive("[A", 400ms);
    arrive("c\x1B", 500ms);
    arrive("O", 1200ms);
    arrive("B", 1300ms);
    arrive("d\r", 1400ms);
    char buffer[20];
    EXPECT_STREQ(OrbGets(buffer, sizeof buffer), "abcd");
    EXPECT_EQ(line->sent, "abcd\n\r");
}

struct HotKeyCase {
    const char* name;
    std::vector<std::pair<std::string, host::Millis>> reads;
    std::vector<int> keys; // what OrbGetch returns, one call each
};
void PrintTo(const HotKeyCase& c, std::ostream* os) {
    *os << c.name;
}

class HotKeys : public LinkCaller, public ::testing::WithParamInterface<HotKeyCase> {};

// Every case ends with a z a second later, so a dropped Enter shows as z.
TEST_P(HotKeys, ALineModeEnterAnswersNothing) {
    const HotKeyCase& c = GetParam();
    for (const auto& [bytes, at] : c.reads) arrive(bytes, at);
    // At five seconds this comes after every read in the table, the latest of which is at 10 ms.
    arrive("z", 5s);
    std::vector<int> keys;
    // OrbGetch is called exactly as often as keys are expected. With z last in each list, an extra
    // key before it would push it out and fail the comparison.
    for (std::size_t i = 0; i < c.keys.size(); ++i) keys.push_back(OrbGetch());
    EXPECT_EQ(keys, c.keys);
}

// Only an Enter that arrives in the same read as the key before it is dropped, and only one:
// "l\r\r" still gives one 13. The same CR 10 ms later is a key of its own.
INSTANTIATE_TEST_SUITE_P(
    Clients, HotKeys,
    ::testing::Values(
        HotKeyCase{"LineModeCrLf", {{"l\r\n", 0ms}}, {'l', 'z'}},
        HotKeyCase{"LineModeLf", {{"y\n", 0ms}}, {'y', 'z'}},
        HotKeyCase{"LineModeCrNul", {{"q\r"s + '\0', 0ms}}, {'q', 'z'}},
        HotKeyCase{"EnterInALaterReadIsTheAnswer", {{"l", 0ms}, {"\r", 10ms}}, {'l', 13, 'z'}},
        HotKeyCase{"AnEnterTypedAheadAfterTheFirst", {{"l\r\r", 0ms}}, {'l', 13, 'z'}},
        HotKeyCase{"KeysTypedAheadStay", {{"vn", 0ms}}, {'v', 'n', 'z'}}),
    door_test::CaseName());

// At a prompt the Enter ends the line and must not be dropped. The 7 that follows shows that the
// LF of the pair is not left over to answer the next hot key.
TEST_F(LinkCaller, ALineTypedInLineModeKeepsItsEnter) {
    arrive("42\r\n", 0ms);
    char buffer[8];
    EXPECT_STREQ(OrbGets(buffer, sizeof buffer), "42");
    arrive("7", 1s);
    EXPECT_EQ(OrbGetch(), '7');
}

// A BBS that translates the door's code page 437 for each caller's terminal
// and passes the keys untouched: the door runs in code page 437 for both.
TEST_F(LinkCaller, BothCallersOfABbsThatTranslatesOutputOnly) {
    struct Caller {
        const char* name;
        std::string typed;
        std::string stored;
        bool utf8_terminal;
        std::string shown;
    };
    for (const Caller& c : {Caller{"utf8", "Caf\xC3\xA9\r", "Caf\x82", true, "Café\n\r"},
                            Caller{"cp437", "Cr\x8Ame\r", "Cr\x8Ame", false, "Cr\x8Ame\n\r"}}) {
        SCOPED_TRACE(c.name);
        line->sent.clear();
        // The clock may have moved during the first caller's prompt, so the bytes are stamped with
        // the present time, not with 0.
        arrive(c.typed, clock.since_start());
        char buffer[20];
        EXPECT_STREQ(OrbGets(buffer, sizeof buffer), c.stored.c_str());
        std::vector<std::uint8_t> shown;
        // This plays the part of the BBS: one caller's output is translated on the way out, the
        // other's passes unchanged. The door sends the same kind of bytes to both, 82 for the
        // first and 8A for the second.
        if (c.utf8_terminal)
            door::append_as_utf8(bytes_of(line->sent), shown);
        else
            shown.assign(line->sent.begin(), line->sent.end());
        EXPECT_EQ(std::string(shown.begin(), shown.end()), c.shown);
    }
}

} // namespace
} // namespace callers_test
