// Bytes 0x80-0x9F of a caller's text, as another caller receives them: the
// glyphs for a UTF-8 caller, the bytes for code page 437 terminals the sysop
// vouched for; otherwise the bytes that a terminal reading C1 controls takes
// as the start of a sequence or string (0x9B as ESC [) go as ASCII letters.
#include <string>

#include "door/comm/charset.h"
#include "remote/remote_fixture.h"

namespace callers_test {
namespace {

// Letters of names, a one-byte CSI with its sequence, a DCS, an ST, an OSC,
// a PM, an APC, an SOS and a box-drawing glyph beyond the range.
const std::string typed = "M\x81ller \x9B[2J\x90x\x9C\x9D\x9E\x9F\x98 \xC4";

struct C1Case {
    const char* name;
    door::Charset charset;
    bool vouched;
    std::string received;
};
void PrintTo(const C1Case& c, std::ostream* os) {
    *os << c.name;
}

const C1Case c1_cases[] = {
    {"Cp437SequenceOpenersFolded", door::Charset::cp437, false, "M\x81ller c[2JEx\x9CYPfy \xC4"},
    {"Cp437Vouched", door::Charset::cp437, true, typed},
    {"Utf8Glyphs", door::Charset::utf8, false, "Müller ¢[2JÉx£¥₧ƒÿ ─"},
    {"Utf8GlyphsVouchedOrNot", door::Charset::utf8, true, "Müller ¢[2JÉx£¥₧ƒÿ ─"},
};

class C1Output : public remote_test::RemoteSession, public ::testing::WithParamInterface<C1Case> {
  protected:
    void SetUp() override {
        RemoteSession::SetUp();
        call_in_on(remote_test::Kind::stream_socket);
        door::set_caller_charset(GetParam().charset);
        door::set_cp437_vouched(GetParam().vouched);
    }
    void TearDown() override {
        door::set_caller_charset(door::Charset::cp437);
        door::set_cp437_vouched(false);
        RemoteSession::TearDown();
    }
};

// As a block (OrbPuts) and byte by byte (OrbCommPutch).
TEST_P(C1Output, ReachesTheCallerAsItsCharsetAllows) {
    OrbPuts(typed.c_str());
    door::flush_comm_output();
    EXPECT_EQ(received(), GetParam().received);
    for (const char c : typed) OrbCommPutch(static_cast<unsigned char>(c));
    door::flush_comm_output();
    EXPECT_EQ(received(), GetParam().received);
}

INSTANTIATE_TEST_SUITE_P(Callers, C1Output, ::testing::ValuesIn(c1_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
} // namespace callers_test
