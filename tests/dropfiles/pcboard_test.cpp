// PCBOARD.SYS with its USERS file, read as binary layouts, and TrimSpaces
// that turns their blank-padded fields into strings.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "door/session/drop_files.h"
#include "dropfiles/dropfile_test.h"
#include "support/door_state.h"

namespace {

using namespace dropfile_test;

// Overwrites bytes in place and never grows the string, so offset plus field length must stay
// within it. A literal passed here ends at its first NUL; fields that contain NULs have to come as
// a std::string built with a length.
void put(std::string& bytes, std::size_t offset, std::string_view field) {
    std::copy(field.begin(), field.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Unused bytes are not blanks, so a field read past its end would show.
std::string sample_pcboard() {
    // One whole record of 128 bytes, the least the reader accepts.
    std::string bytes(128, '#');
    put(bytes, 11, "Y");
    put(bytes, 18, "14400");
    // The name fills 25 bytes, 84 to 108, and the minutes follow at once at 109, so a read one
    // byte too long would take in the 0x2C.
    put(bytes, 84, "Ada Lovelace             ");
    // Low byte first: 0x012C is 300 minutes.
    put(bytes, 109, "\x2C\x01");
    // A binary number, unlike the port at 125, which is the digit character '1'.
    put(bytes, 111, "\x02");
    put(bytes, 125, "1");
    return bytes;
}

// Two records: the first is the one read.
std::string sample_users() {
    // Records are 400 bytes each. The second has another city and security 0x63, which is 99, so
    // reading the wrong record shows in the comparison.
    std::string bytes(800, '#');
    put(bytes, 25, "Cambridge, MA           ");
    put(bytes, 61, "617-555-0123 ");
    // Security is one binary byte, 10 here. It is also the code of a line feed, which must have no
    // special meaning in this file.
    put(bytes, 107, "\x0A");
    put(bytes, 400 + 25, "Second Record City      ");
    put(bytes, 400 + 107, "\x63");
    return bytes;
}

// The reader's result for the two samples together: name, graphics, minutes, node, port and rate
// from PCBOARD.SYS, and city, phone and security from USERS. The alias is the same as the user
// name, as the layout supplies only one name.
const Record sample_record{.user = "Ada Lovelace",
                           .city = "Cambridge, MA",
                           .phone = "617-555-0123",
                           .alias = "Ada Lovelace",
                           .ansi = 1,
                           .security = 10,
                           .minutes = 300,
                           .node = 2,
                           .port = 1,
                           .baud = 14400};

// Both files are looked for in the scratch directory, which reset_record() puts into doorfilepath.
class PCBoard : public ::testing::Test {
    testing_support::SavedDoorState saved_state_; // first, so it goes after TearDown

  protected:
    void SetUp() override { reset_record(scratch.path()); }
    ScratchDirectory scratch;
};

// Each case edits the sample bytes and then the expected record, so an empty expect() means the
// edit must make no difference. The port is the signed byte less 48, with no check for a digit:
// 'A' is 65 and gives 17, and 0xB1 is -79 and gives -127. Node 0xFE reads as -2, but security 0xFF
// as 255, since that byte is unsigned.
TEST_F(PCBoard, FieldsOfBothFiles) {
    const struct {
        const char* name;
        void (*edit_pcboard)(std::string&);
        void (*edit_users)(std::string&);
        void (*expect)(Record&);
    } cases[] = {
        {"sample", [](std::string&) {}, [](std::string&) {}, [](Record&) {}},
        {"rate Local is a local session", [](std::string& b) { put(b, 18, "Local"); },
         [](std::string&) {}, [](Record& r) { r.baud = 0; }},
        {"rate padded in front", [](std::string& b) { put(b, 18, " 2400"); }, [](std::string&) {},
         [](Record& r) { r.baud = 2400; }},
        {"rate padded behind", [](std::string& b) { put(b, 18, "2400 "); }, [](std::string&) {},
         [](Record& r) { r.baud = 2400; }},
        {"rate NUL-padded",
         [](std::string& b) {
             // The length of 5 counts two NULs and three digits. Without it the string would end
             // at the first NUL and be empty, leaving the sample's rate in place.
             put(b, 18,
                 std::string("\0\0"
                             "960",
                             5));
         },
         [](std::string&) {}, [](Record& r) { r.baud = 960; }},
        {"name padded with NULs",
         [](std::string& b) { put(b, 84, "Ada Lovelace" + std::string(13, '\0')); },
         [](std::string&) {}, [](Record&) {}},
        {"NUL inside the name skipped, bytes after it kept",
         [](std::string& b) { put(b, 84, std::string("Ada\0Lovelace             ", 25)); },
         [](std::string&) {}, [](Record& r) { r.user = r.alias = "AdaLovelace"; }},
        {"name of blanks is empty", [](std::string& b) { put(b, 84, std::string(25, ' ')); },
         [](std::string&) {}, [](Record& r) { r.user = r.alias = ""; }},
        {"name filling its field", [](std::string& b) { put(b, 84, std::string(25, 'n')); },
         [](std::string&) {}, [](Record& r) { r.user = r.alias = std::string(25, 'n'); }},
        {"graphics y is plain", [](std::string& b) { put(b, 11, "y"); }, [](std::string&) {},
         [](Record& r) { r.ansi = 0; }},
        {"graphics N is plain", [](std::string& b) { put(b, 11, "N"); }, [](std::string&) {},
         [](Record& r) { r.ansi = 0; }},
        {"minutes are signed, low byte first", [](std::string& b) { put(b, 109, "\xFF\xFF"); },
         [](std::string&) {}, [](Record& r) { r.minutes = -1; }},
        {"minutes high byte", [](std::string& b) { put(b, 109, std::string("\x00\x01", 2)); },
         [](std::string&) {}, [](Record& r) { r.minutes = 256; }},
        {"node byte is signed", [](std::string& b) { put(b, 111, "\xFE"); }, [](std::string&) {},
         [](Record& r) { r.node = -2; }},
        {"port 0", [](std::string& b) { put(b, 125, "0"); }, [](std::string&) {},
         [](Record& r) { r.port = 0; }},
        {"port not a digit", [](std::string& b) { put(b, 125, "A"); }, [](std::string&) {},
         [](Record& r) { r.port = 17; }},
        {"port byte is signed", [](std::string& b) { put(b, 125, "\xB1"); }, [](std::string&) {},
         [](Record& r) { r.port = -79 - 48; }},
        {"security 0xFF is 255", [](std::string&) {}, [](std::string& b) { put(b, 107, "\xFF"); },
         [](Record& r) { r.security = 255; }},
        {"city NUL-padded, phone blank-led", [](std::string&) {},
         [](std::string& b) {
             // Three letters and 21 NULs fill the 24 bytes of the city, so none of the sample's
             // text is left behind them.
             put(b, 25, "Ely" + std::string(21, '\0'));
             // Exactly the 13 bytes of the phone field, with blanks at both ends for the reader to
             // trim.
             put(b, 61, "  555-0100   ");
         },
         [](Record& r) { r.city = "Ely", r.phone = "555-0100"; }},
        {"one record is enough", [](std::string&) {}, [](std::string& b) { b.resize(400); },
         [](Record&) {}},
        {"bytes past 128 ignored", [](std::string& b) { b += "trailing"; }, [](std::string&) {},
         [](Record&) {}},
    };
    for (const auto& c : cases) {
        // Fresh copies for each case, so that edits don't add up.
        std::string pcboard = sample_pcboard(), users = sample_users();
        c.edit_pcboard(pcboard);
        c.edit_users(users);
        scratch.write("PCBOARD.SYS", pcboard);
        scratch.write("USERS", users);
        Record expected = sample_record;
        c.expect(expected);
        // Puts back the starting values, so a field that this read fails to set can't pass on what
        // the last case left.
        reset_record(scratch.path());
        ReadPCBoard();
        EXPECT_EQ(current_record(), expected) << c.name;
    }
}

TEST_F(PCBoard, LowerCaseNamesAreFound) {
    scratch.write("pcboard.sys", sample_pcboard());
    scratch.write("Users", sample_users());
    ReadPCBoard();
    EXPECT_EQ(current_record(), sample_record);
    // USERS is read after PCBOARD.SYS, so its path is the one left in gfilename, spelled as on
    // disk.
    EXPECT_EQ(gfilename, scratch / "Users");
}

// Each way of failing has its own message, and the path in it tells which of the two files stopped
// the reader. A directory under the right name counts as found but can't be read as a file, so it
// gives the message about opening.
TEST_F(PCBoard, FailuresEndTheProgram) {
    const std::string pcb = "PCBOARD.SYS", users = "USERS";
    const struct {
        const char* name;
        void (*arrange)(const ScratchDirectory&);
        // A reference to pcb or users above, which therefore have to be declared before the table
        // and outlive it.
        const std::string& file; // named in the message
        const char* before_path;
        const char* after_path;
    } cases[] = {
        {"no PCBOARD.SYS", [](const ScratchDirectory& d) { d.write("USERS", sample_users()); }, pcb,
         "\xFE ERROR: ", " not found!\a\a\n"},
        {"127 bytes: USERS is not looked at",
         [](const ScratchDirectory& d) { d.write("PCBOARD.SYS", sample_pcboard().substr(0, 127)); },
         pcb, "\xFE Error reading file: ", "!\n\a\a"},
        {"directory at PCBOARD.SYS",
         [](const ScratchDirectory& d) { std::filesystem::create_directory(d / "PCBOARD.SYS"); },
         pcb, "\xFE ERROR opening file: ", "!\a\a\n"},
        {"no USERS", [](const ScratchDirectory& d) { d.write("PCBOARD.SYS", sample_pcboard()); },
         users, "\xFE ERROR: ", " not found!\a\a\n"},
        {"USERS of 399 bytes",
         [](const ScratchDirectory& d) {
             d.write("PCBOARD.SYS", sample_pcboard());
             // One byte short of the first record; the case of exactly 400 bytes in
             // FieldsOfBothFiles is accepted.
             d.write("USERS", sample_users().substr(0, 399));
         },
         users, "\xFE Error reading file: ", "!\n\a\a"},
        {"directory at USERS",
         [](const ScratchDirectory& d) {
             d.write("PCBOARD.SYS", sample_pcboard());
             std::filesystem::create_directory(d / "USERS");
         },
         users, "\xFE ERROR opening file: ", "!\a\a\n"},
    };
    for (const auto& c : cases) {
        // A new directory for each case, since several of them depend on a file being absent. It
        // hides the need for the fixture's own scratch directory, so doorfilepath must be set
        // again to point here.
        ScratchDirectory dir;
        reset_record(dir.path());
        c.arrange(dir);
        EXPECT_EQ(failure_output(ReadPCBoard, dir), c.before_path + (dir / c.file) + c.after_path)
            << c.name;
    }
}

// Only the blank character is trimmed: tabs at the ends stay, and so do blanks between words,
// however many. A text of nothing but blanks becomes empty.
TEST(TrimSpaces, RemovesBlanksAtBothEnds) {
    const struct {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"  Ada  ", "Ada"}, {"Ada", "Ada"},         {"", ""},           {"     ", ""}, {" a ", "a"},
        {"a b", "a b"},     {"\tAda\t", "\tAda\t"}, {" a  b ", "a  b"},
    };
    for (const auto& c : cases) {
        // TrimSpaces changes the text in place, so it needs a writable copy and not the literal.
        // The array must hold the longest case and its closing NUL, as strcpy doesn't check.
        char text[32];
        std::strcpy(text, c.text);
        TrimSpaces(text);
        EXPECT_STREQ(text, c.trimmed) << '"' << c.text << '"';
    }
}

} // namespace
