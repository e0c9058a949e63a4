// The caller's character set: the door's code page 437 as UTF-8 on the way
// out, a UTF-8 caller's text as code page 437 on the way in.
#include <string>
#include <vector>

#include "door/comm/charset.h"
#include "host/cp437.h"
#include "remote/remote_fixture.h"

namespace callers_test {
namespace {

using namespace std::string_literals;

std::string as_utf8(std::string_view cp437) {
    std::vector<std::uint8_t> out;
    door::append_as_utf8(
        std::span(reinterpret_cast<const std::uint8_t*>(cp437.data()), cp437.size()), out);
    return {out.begin(), out.end()};
}

// Nothing is pushed after the last byte, so text that ends inside a sequence yields just what the
// decoder has given out by then.
std::string decoded(std::string_view utf8) {
    door::Utf8Decoder decoder;
    std::vector<std::uint8_t> out;
    for (const char c : utf8) decoder.push(static_cast<std::uint8_t>(c), out);
    return {out.begin(), out.end()};
}

// Bytes from 0x80 up must also survive the way back: 0x82 goes out as the two bytes C3 A9 and
// decodes to 0x82 again, so no two of them may share a glyph.
TEST(Cp437AsUtf8, EveryByte) {
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string out = as_utf8(byte);
        if (b < 0x80) {
            EXPECT_EQ(out, byte) << "ASCII, controls and DEL pass unchanged: " << b;
        } else {
            std::string glyph;
            host::append_utf8(glyph, host::cp437_to_unicode(static_cast<std::uint8_t>(b)));
            EXPECT_EQ(out, glyph) << b;
            EXPECT_GE(out.size(), 2u) << b;
            EXPECT_EQ(decoded(out), byte) << "a UTF-8 caller's copy comes back as the byte " << b;
        }
    }
    EXPECT_EQ(as_utf8("\xC9\xCD\xBB \xFE Caf\x82\xFF"), "╔═╗ ■ Café\u00A0");
    const std::string sequences = "\x1B[0;1;33;40m\x1B[2J\x1B[H\x1B[12;1H\r\n\b\a\f";
    EXPECT_EQ(as_utf8(sequences), sequences);
}

struct InputCase {
    const char* name;
    std::string utf8;
    std::string cp437;
};
void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.name;
}

// The number of question marks is the point of the failing rows. A well-formed character without a
// code page 437 form gives one, so the four bytes of the emoji become a single "?", while
// malformed input gives one for each byte, so the five bytes of the overlong forms become five.
// The byte that breaks a sequence off is still read afresh: in C3 C3 A9 the first C3 is a "?" and
// the other two make 0x82. Glyphs such as ♪ and ← are refused because their codes, 0x0D and 0x1B,
// would arrive as Enter and Escape.
const InputCase input_cases[] = {
    {"two bytes", "Café", "Caf\x82"},
    {"three bytes", "│─■", "\xB3\xC4\xFE"},
    {"no-break space", "\u00A0", "\xFF"},
    {"four bytes, no form", "a😀b", "a?b"},
    {"three bytes, no form", "5€", "5?"},
    {"C1 control, no form", "\xC2\x85", "?"},
    {"glyphs of control bytes", "♪←⌂☺", "????"},
    {"lone continuation bytes",
     "a\x80\xBF"
     "b",
     "a??b"},
    {"sequence broken off by ASCII",
     "\xE2\x94"
     "A",
     "??A"},
    {"sequence broken off by a lead byte", "\xC3\xC3\xA9", "?\x82"},
    {"overlong forms", "\xC0\xAF\xE0\x80\xAF", "?????"},
    {"surrogate", "\xED\xA0\x80", "???"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
    {"bytes no sequence starts with", "\xF8\xFF", "??"},
    {"controls and sequences pass", "\x1B[A\r\x7F\b", "\x1B[A\r\x7F\b"},
};

class Utf8Input : public remote_test::RemoteSession,
                  public ::testing::WithParamInterface<InputCase> {
  protected:
    void SetUp() override {
        RemoteSession::SetUp();
        call_in_on(remote_test::Kind::stream_socket);
        door::set_caller_charset(door::Charset::utf8);
    }
    void TearDown() override {
        // The character set is a setting outside the fixture, so it would carry over into the next
        // test if it were not put back.
        door::set_caller_charset(door::Charset::cp437);
        RemoteSession::TearDown();
    }
};

// Through the comm operations, split across the line's reads at every position.
TEST_P(Utf8Input, IsCodePage437AtEverySplit) {
    const InputCase& c = GetParam();
    EXPECT_EQ(decoded(c.utf8), c.cp437);
    for (std::size_t split = 0; split <= c.utf8.size(); ++split) {
        type(c.utf8.substr(0, split));
        // Draining between the parts makes the decoder carry a half-read sequence over: "Café"
        // split after 4 bytes gives "Caf" here, and 0x82 only once A9 has come.
        std::string keys = drain_keys();
        type(c.utf8.substr(split));
        keys += drain_keys();
        type("."); // ends a sequence left broken off
        keys += drain_keys();
        EXPECT_EQ(keys, c.cp437 + ".") << "split after " << split << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Callers, Utf8Input, ::testing::ValuesIn(input_cases),
                         [](const auto& param_info) {
                             std::string name;
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so "C1 control, no form" becomes "C1controlnoform"; the case
                             // names must still differ after that.
                             for (const char c : std::string(param_info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

// This is a plain TEST_F on a parameterised fixture, so GetParam must not be called here.
TEST_F(Utf8Input, OutputIsSentAsUtf8AndCodePage437CallersGetTheBytes) {
    OrbPuts("\xC9\xCD\xBB Caf\x82");
    door::flush_comm_output();
    EXPECT_EQ(received(), "╔═╗ Café");
    door::set_caller_charset(door::Charset::cp437);
    OrbPuts("\xC9\xCD\xBB Caf\x82");
    door::flush_comm_output();
    EXPECT_EQ(received(), "\xC9\xCD\xBB Caf\x82");
}

} // namespace
} // namespace callers_test
