// The byte classes of host/text.h against C's own in the "C" locale, for
// every byte: the copies they replaced in the readers and parsers were
// these sets, and a CP437 byte above 127 is in none of them.
#include <gtest/gtest.h>

#include <cctype>
#include <string_view>

#include "host/text.h"

namespace {

TEST(ByteClasses, AgreeWithTheCLocaleForEveryByte) {
    for (int c = 0; c < 256; ++c) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_EQ(host::is_digit(byte), std::isdigit(c) != 0) << c;
        EXPECT_EQ(host::is_blank(byte), std::isblank(c) != 0) << c;
        EXPECT_EQ(host::is_space(byte), std::isspace(c) != 0) << c;
        EXPECT_EQ(host::is_control(byte), std::iscntrl(c) != 0) << c;
    }
}

TEST(ByteClasses, TrimBlanksCutsSpacesAndTabsOnly) {
    struct Case {
        std::string_view text, trimmed;
    };
    for (const Case& c : {Case{" \t name \t", "name"}, Case{"a b", "a b"}, Case{" \t ", ""},
                          Case{"\r x \n", "\r x \n"}, Case{"", ""}})
        EXPECT_EQ(host::trim_blanks(c.text), c.trimmed) << '"' << c.text << '"';
}

} // namespace
