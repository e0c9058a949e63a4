// The optional settings from line 7 on: what a sound file sets, and the
// message that names the first bad line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "door/orb.h"
#include "door/session/settings.h"
#include "support/door_state.h"

namespace {

using namespace std::string_literals;

// Nonzero accepts the value. The match is exact, so "yes" and the empty value are refused, which
// the bad-value cases rely on.
int yes_or_no(const char* value) {
    return std::strcmp(value, "YES") == 0 || std::strcmp(value, "NO") == 0;
}
// Takes the empty value too, so the NOTE_2 cases show what the reader itself makes of the text.
int anything(const char*) {
    return 1;
}

// Gives each test one strict setting and one that takes everything, and reads the configuration
// from memory in place of a file.
class Settings : public ::testing::Test {
    testing_support::SavedDoorState saved_state_; // first, so it goes after TearDown

  protected:
    void SetUp() override {
        // Clearing comes first because a name that is already known cannot be declared again.
        door::clear_settings();
        ASSERT_TRUE(OrbDeclareSetting("WITHDRAW", yes_or_no));
        ASSERT_TRUE(OrbDeclareSetting("NOTE_2", anything));
    }

    // read_settings over these bytes, the first of them being line 7.
    static std::optional<std::string> value_of(const char* name) {
        const char* value = OrbSetting(name);
        // Keeps a setting that was not set, where OrbSetting gives null, apart from one set to an
        // empty value.
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    // Returns the error message, or nullopt when every line is sound.
    static std::optional<std::string> read(const std::string& bytes) {
        // Mode "r" does not write to the buffer, so casting the const away has no effect on the
        // string.
        std::FILE* stream = ::fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
        // Comes back as a message, so the caller's comparison fails and shows this text.
        if (!stream) return "fmemopen failed";
        auto message = door::read_settings(stream, 7, "door.cfg");
        std::fclose(stream);
        return message;
    }
};

TEST_F(Settings, SoundLinesSetTheirValues) {
    const struct {
        const char* name;
        std::string bytes;
        std::optional<std::string> withdraw; // nullopt: not set
        std::optional<std::string> note;
    } cases[] = {
        {"none", "", std::nullopt, std::nullopt},
        {"plain", "WITHDRAW=YES\n", "YES", std::nullopt},
        {"blanks around = and the line, CR LF", "  WITHDRAW \t=  NO \r\nNOTE_2= a b \r\n", "NO",
         "a b"},
        {"comments and blank lines", "; WITHDRAW=maybe\n\n   \n  ;x\nWITHDRAW=YES", "YES",
         std::nullopt},
        {"empty value where the check takes it", "NOTE_2=\n", std::nullopt, ""},
        {"value holding =", "NOTE_2=a=b\n", std::nullopt, "a=b"},
        {"Ctrl-Z ends the file", "WITHDRAW=YES\n\x1Agarbage\n", "YES", std::nullopt},
        {"a line of 255 characters", "NOTE_2=" + std::string(248, 'x') + "\n", std::nullopt,
         std::string(248, 'x')},
        {"CRs before the line feed", "WITHDRAW=YES\r\r\nNOTE_2=a\r", "YES", "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a value from the case before would make the same name count as set twice.
        // The declarations go as well, so both are made anew.
        door::clear_settings();
        OrbDeclareSetting("WITHDRAW", yes_or_no);
        OrbDeclareSetting("NOTE_2", anything);
        // The longest line accepted is 255 characters: "NOTE_2=" takes 7 and the value the other
        // 248.
        EXPECT_EQ(read(c.bytes), std::nullopt);
        EXPECT_EQ(value_of("WITHDRAW"), c.withdraw);
        // Blanks around a value are cut and those inside it stay, so " a b " gives "a b". Only the
        // first = divides the line, so "a=b" can be a value.
        EXPECT_EQ(value_of("NOTE_2"), c.note);
    }
}

TEST_F(Settings, TheFirstBadLineIsNamed) {
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"unknown name", "WITHDRAW=YES\nSHOUT=YES\n",
         "\xFE ERROR: Line 8 of door.cfg: unknown setting SHOUT!\a\a\n"},
        {"names are upper-case", "withdraw=YES\n",
         "\xFE ERROR: Line 7 of door.cfg: unknown setting withdraw!\a\a\n"},
        {"refused value", "\n;\nWITHDRAW=yes\n",
         "\xFE ERROR: Line 9 of door.cfg: bad value for WITHDRAW!\a\a\n"},
        {"empty value refused", "WITHDRAW=\n",
         "\xFE ERROR: Line 7 of door.cfg: bad value for WITHDRAW!\a\a\n"},
        {"set twice", "WITHDRAW=YES\nWITHDRAW=NO\n",
         "\xFE ERROR: Line 8 of door.cfg: WITHDRAW is set twice!\a\a\n"},
        {"no =", "WITHDRAW YES\n", "\xFE ERROR: Line 7 of door.cfg is not NAME=VALUE!\a\a\n"},
        {"no name", " = YES\n", "\xFE ERROR: Line 7 of door.cfg: unknown setting !\a\a\n"},
        {"control bytes in a name are not shown", "W\x1B[2J=1\n",
         "\xFE ERROR: Line 7 of door.cfg: unknown setting W?[2J!\a\a\n"},
        {"a line of 256 characters", "NOTE_2=" + std::string(249, 'x') + "\n",
         "\xFE ERROR: Line 7 of door.cfg is too long!\a\a\n"},
        {"a too-long line's tail is not the next line",
         "; c" + std::string(300, 'x') + "WITHDRAW=maybe\nWITHDRAW=YES\n",
         "\xFE ERROR: Line 7 of door.cfg is too long!\a\a\n"},
        {"a NUL hides no long line", "; c\0"s + std::string(252, 'x') + "WITHDRAW=NO\n",
         "\xFE ERROR: Line 7 of door.cfg holds a NUL byte!\a\a\n"},
        {"a NUL after a sound value", "\nWITHDRAW=YES\0junk\n"s,
         "\xFE ERROR: Line 8 of door.cfg holds a NUL byte!\a\a\n"},
        {"a lone CR would join the name", "WITH\rDRAW=YES\n",
         "\xFE ERROR: Line 7 of door.cfg holds a lone carriage return!\a\a\n"},
        {"a lone CR in a comment", ";\rWITHDRAW=YES\n",
         "\xFE ERROR: Line 7 of door.cfg holds a lone carriage return!\a\a\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        door::clear_settings();
        OrbDeclareSetting("WITHDRAW", yes_or_no);
        OrbDeclareSetting("NOTE_2", anything);
        // An empty optional equals no string, so a bad line that is accepted fails here too.
        EXPECT_EQ(read(c.bytes), c.message);
    }
}

TEST_F(Settings, DeclarationsNeedAFreshUpperCaseName) {
    // SetUp has declared this name already, and a different check does not make it fresh.
    EXPECT_FALSE(OrbDeclareSetting("WITHDRAW", anything)) << "already known";
    EXPECT_FALSE(OrbDeclareSetting("lower", anything));
    EXPECT_FALSE(OrbDeclareSetting("", anything));
    EXPECT_FALSE(OrbDeclareSetting(nullptr, anything));
    EXPECT_TRUE(OrbDeclareSetting("RESULTS_STYLE", anything));
    // A setting that is declared but not set gives null, the same as a name nobody declared.
    EXPECT_EQ(OrbSetting("RESULTS_STYLE"), nullptr);
    EXPECT_EQ(OrbSetting("NEVER_DECLARED"), nullptr);
}

} // namespace
