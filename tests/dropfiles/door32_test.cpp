// DOOR32.SYS in the shapes packages write it: the session record and the
// connection lines kept for choosing the caller's channel.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "door/session/drop_files.h"
#include "dropfiles/dropfile_test.h"
#include "support/door_state.h"

namespace {

using namespace dropfile_test;

// A copy of the connection lines that can be compared and printed as one value, so a single
// EXPECT_EQ covers all three fields.
struct Transport {
    std::int32_t comm_type, handle;
    std::string package;
    bool operator==(const Transport&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints the fields when a comparison
// fails.
std::ostream& operator<<(std::ostream& out, const Transport& t) {
    return out << "{comm type " << t.comm_type << ", handle " << t.handle << ", \"" << t.package
               << "\"}";
}

// The file exactly as stored, line ends included, where fixture_lines() strips them.
// POLLWICK_FIXTURES, when set, replaces the tests/fixtures directory of the source tree.
std::string fixture_bytes(const std::string& name) {
    const char* root = std::getenv("POLLWICK_FIXTURES");
    return file_bytes(
        (root ? std::string(root) : std::string(POLLWICK_SOURCE_DIR) + "/tests/fixtures") +
        "/dropfiles/" + name);
}

// Each test gets its own scratch directory, and the reader is pointed at it through doorfilepath,
// which reset_record() sets.
class Door32 : public ::testing::Test {
    testing_support::SavedDoorState saved_state_; // first, so it goes after TearDown

  protected:
    void SetUp() override { reset_record(scratch.path()); }

    // Reads bytes written under name; the transport is empty when none was kept.
    std::pair<Record, std::optional<Transport>> read(const std::string& bytes,
                                                     const std::string& name = "DOOR32.SYS") {
        // Without this, a field the reader fails to write would still hold the value from the read
        // before and could pass.
        reset_record(scratch.path());
        scratch.write(name, bytes);
        ReadDoor32Sys();
        // The next read may use the name in another case, and two files differing only in case
        // must not lie side by side.
        std::filesystem::remove(scratch / name);
        std::optional<Transport> transport;
        if (const auto& t = door::door32_transport())
            transport = Transport{t->comm_type, t->handle, t->package};
        return {current_record(), transport};
    }

    ScratchDirectory scratch;
};

// What the DOOR32.SYS fixture gives. City, phone, port and error_correcting are left at their
// starting values, so a reader that writes one of them fails the comparison.
const Record telnet_record{.user = "Katherine Johnson",
                           .alias = "Kat",
                           .ansi = 1,
                           .security = 100,
                           .minutes = 45,
                           .node = 3,
                           .baud = 38400};

// Reads each fixture three ways: as stored, under a lower-case name and without its final line
// end. All three must give the same record and transport. Fields a case leaves out must stay as
// reset_record() set them, such as node 1 and baud 0 for the local session.
TEST_F(Door32, FixturesOfEachShape) {
    const struct {
        const char* file;
        Record record;
        Transport transport;
    } cases[] = {
        {"DOOR32.SYS", telnet_record, {2, 7, "Mystic BBS v1.12 A47"}},
        // LF line ends, an empty twelfth line, seconds for minutes, the word ANSI.
        {"DOOR32-WWIV.SYS",
         {.user = "Margaret Hamilton",
          .alias = "Maggie",
          .security = 255,
          .minutes = 90,
          .node = 2,
          .baud = 115200},
         {2, 5, "WWIV 5.7.2"}},
        {"DOOR32-LOCAL.SYS",
         {.user = "Dorothy Vaughan", .alias = "Dot", .ansi = 0, .security = 50, .minutes = 30},
         {0, -1, "Synchronet 3.19"}},
        {"DOOR32-SOCKET0.SYS",
         {.user = "Mary Jackson",
          .alias = "MJ",
          .security = 80,
          .minutes = 120,
          .node = 4,
          .baud = 57600},
         {0, 4, "Enigma 1/2 0.0.14"}},
        // A name longer than a line, then an alias that would pass for a level.
        {"DOOR32-LONGNAME.SYS",
         [] {
             // Only the name and alias differ from the telnet record: the name is cut to 80
             // characters, and the level must still be 100 and not the alias's 32767.
             Record r = telnet_record;
             r.user = std::string(80, 'K');
             r.alias = "32767";
             return r;
         }(),
         {2, 7, "Mystic BBS v1.12 A47"}},
    };
    for (const auto& c : cases) {
        const std::string bytes = fixture_bytes(c.file);
        // Cuts all the CR and LF characters at the end, not just one pair, so an empty last line
        // goes too and the reader meets the end of the file right after the last text.
        const std::string unended = bytes.substr(0, bytes.find_last_not_of("\r\n") + 1);
        for (const auto& [name, text] :
             {std::pair{"DOOR32.SYS", bytes}, {"door32.sys", bytes}, {"DOOR32.SYS", unended}}) {
            auto [record, transport] = read(text, name);
            EXPECT_EQ(record, c.record) << c.file << " as " << name;
            EXPECT_EQ(transport, c.transport) << c.file << " as " << name;
            // The path must carry the name as it is spelled on disk, so the lower-case file is
            // reported in lower case.
            EXPECT_EQ(gfilename, scratch / name);
        }
    }
}

// Changes one line of the sample at a time, and expect() makes only the changes that line should
// cause. An empty expect() means the result equals the sample's. The WWIV case gives 0 minutes
// because the sample's 45 is then taken as seconds, less than one minute.
TEST_F(Door32, LineVariations) {
    const struct {
        const char* name;
        // Counted from 1, as the lines of the drop file are; the index into the vector is one
        // less.
        std::size_t line;
        std::string text;
        void (*expect)(Record&, Transport&);
    } cases[] = {
        {"no handle", 2, "-1", [](Record&, Transport& t) { t.handle = -1; }},
        {"serial", 1, "1", [](Record&, Transport& t) { t.comm_type = 1; }},
        {"rate is a long", 3, "115200", [](Record& r, Transport&) { r.baud = 115200; }},
        {"rate 0", 3, "0", [](Record& r, Transport&) { r.baud = 0; }},
        {"emulation 0", 10, "0", [](Record& r, Transport&) { r.ansi = 0; }},
        {"emulation 2 takes ANSI", 10, "2", [](Record&, Transport&) {}},
        {"emulation 4 takes ANSI", 10, "4", [](Record&, Transport&) {}},
        {"emulation ASCII", 10, "ASCII", [](Record& r, Transport&) { r.ansi = 0; }},
        {"emulation ascii", 10, "ascii", [](Record& r, Transport&) { r.ansi = 0; }},
        {"emulation ANSI with blanks", 10, " ANSI ", [](Record&, Transport&) {}},
        {"unknown emulation keeps the default", 10, "5", [](Record&, Transport&) {}},
        {"unknown word keeps the default", 10, "RIP", [](Record&, Transport&) {}},
        {"empty emulation keeps the default", 10, "", [](Record&, Transport&) {}},
        {"minutes held at the field's top", 9, "70000",
         [](Record& r, Transport&) { r.minutes = 32767; }},
        {"32768 minutes do not turn negative", 9, "32768",
         [](Record& r, Transport&) { r.minutes = 32767; }},
        {"over-long name before the alias and level", 6, std::string(300, 'K') + "32767",
         [](Record& r, Transport&) { r.user = std::string(80, 'K'); }},
        {"WWIV package gives seconds", 4, "WWIV 5.8",
         [](Record& r, Transport& t) { r.minutes = 0, t.package = "WWIV 5.8"; }},
        {"WWIV only at the start", 4, "Not WWIV",
         [](Record&, Transport& t) { t.package = "Not WWIV"; }},
        {"empty alias stays empty", 7, "", [](Record& r, Transport&) { r.alias = ""; }},
        {"long name cut to 80", 6, std::string(100, 'x'),
         [](Record& r, Transport&) { r.user = std::string(80, 'x'); }},
    };
    const std::vector<std::string> sample = fixture_lines("DOOR32.SYS");
    for (const auto& c : cases) {
        std::vector<std::string> lines = sample;
        // at() throws if the fixture has fewer lines than the case needs, where [] would write out
        // of bounds.
        lines.at(c.line - 1) = c.text;
        Record record = telnet_record;
        Transport transport{2, 7, "Mystic BBS v1.12 A47"};
        c.expect(record, transport);
        // Both line ends must give the same result, so no carriage return may be left in a text
        // field or upset a number.
        for (const char* line_end : {"\r\n", "\n"}) {
            auto [got_record, got_transport] = read(joined(lines, line_end));
            EXPECT_EQ(got_record, record) << c.name;
            EXPECT_EQ(got_transport, transport) << c.name;
        }
    }
}

// Seconds are divided by 60 and the remainder dropped: 3599 gives 59 and 32768 gives 546. The
// limit of 32767 applies to the minutes, after the division: 99999999 seconds are 1666666 minutes
// and end at 32767, where limiting the seconds first would give 546.
TEST_F(Door32, WwivSecondsAreWholeMinutes) {
    std::vector<std::string> lines = fixture_lines("DOOR32-WWIV.SYS");
    for (auto [seconds, minutes] :
         {std::pair{"59", 0}, {"3599", 59}, {"32768", 546}, {"99999999", 32767}}) {
        lines.at(8) = seconds;
        EXPECT_EQ(read(joined(lines, "\n")).first.minutes, minutes) << seconds;
    }
}

// Both failures must exit with code 1 and print exactly the expected bytes. The bells come before
// the newline in one message and after it in the other, so the two can't share one ending.
TEST_F(Door32, ShortOrMissingFileEndsTheProgram) {
    std::vector<std::string> lines = fixture_lines("DOOR32.SYS");
    // Ten lines are too few, though each of them is complete, so the reader must notice the end of
    // the file and not go on with defaults.
    lines.resize(10);
    const struct {
        const char* how;
        std::string bytes; // empty: no file
        std::string message;
    } cases[] = {
        {"missing", "", "\xFE ERROR: " + (scratch / "DOOR32.SYS") + " not found!\a\a\n"},
        {"ten lines", joined(lines, "\r\n"),
         "\xFE Error reading file: " + (scratch / "DOOR32.SYS") + "!\n\a\a"},
    };
    for (const auto& c : cases) {
        // The cases share one directory, so a file from an earlier case has to go before "missing"
        // can mean missing.
        std::filesystem::remove(scratch / "DOOR32.SYS");
        if (!c.bytes.empty()) scratch.write("DOOR32.SYS", c.bytes);
        // The reader runs in the death test's child process, so its exit and its changes to the
        // globals don't reach this one.
        EXPECT_EQ(failure_output(ReadDoor32Sys, scratch), c.message) << c.how;
    }
}

} // namespace
