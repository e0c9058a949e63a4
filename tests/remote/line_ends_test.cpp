// Enter from a caller's terminal arrives as CR, CR LF, CR NUL or LF: one key
// 13 each, whichever way the bytes are split across reads.
#include <string>

#include "remote_fixture.h"

namespace remote_test {
namespace {

using namespace std::string_literals;
using door_test::CaseName;

struct LineEndCase {
    const char* name;
    std::string typed;
    std::string keys;
};

void PrintTo(const LineEndCase& c, std::ostream* os) {
    *os << c.name;
}

class LineEnds : public RemoteSession, public ::testing::WithParamInterface<LineEndCase> {};

TEST_P(LineEnds, OneEnterPerLineEndAtEverySplit) {
    const LineEndCase& c = GetParam();
    call_in_on(Kind::stream_socket);
    expect_keys_at_every_split(c.typed, c.keys);
}

INSTANTIATE_TEST_SUITE_P(Terminals, LineEnds,
                         ::testing::Values(LineEndCase{"Cr", "ab\rcd\r", "ab\rcd\r"},
                                           LineEndCase{"CrLf", "ab\r\ncd\r\n", "ab\rcd\r"},
                                           LineEndCase{"CrNul", "ab\r\0cd\r\0"s, "ab\rcd\r"},
                                           LineEndCase{"LoneLf", "ab\ncd\n", "ab\rcd\r"},
                                           LineEndCase{"EmptyLinesCrLf", "\r\n\r\n", "\r\r"},
                                           LineEndCase{"CrCrLf", "\r\r\n", "\r\r"},
                                           LineEndCase{"CrLfLf", "\r\n\n", "\r\r"},
                                           LineEndCase{"NulWithoutCrIsAKey", "a\0b"s, "a\0b"s},
                                           LineEndCase{"LfAfterAKeyIsAnEnter", "\rx\n", "\rx\r"}),
                         CaseName());

// The same rule for a line typed through OrbGets: the subject holds what was typed.
TEST_F(RemoteSession, TypedLinesHoldExactlyTheTypedCharacters) {
    call_in_on(Kind::stream_socket);
    std::array<char, 32> line{};
    for (const std::string& typed :
         {"Best pizza\r\n"s, "Best pizza\r\0"s, "Best pizza\n"s, "Best pizza\r"s}) {
        type(typed);
        EXPECT_STREQ(OrbGets(line.data(), static_cast<int>(line.size())), "Best pizza");
        type("x\r");
        EXPECT_STREQ(OrbGets(line.data(), static_cast<int>(line.size())), "x")
            << "nothing left of the line end";
    }
}

} // namespace
} // namespace remote_test
