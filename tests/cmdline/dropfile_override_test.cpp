// --dropfile: a directory in place of the configuration's, or the drop file
// itself whatever its name, with PCBOARD.SYS's USERS beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "door/session/drop_files.h"
#include "dropfiles/dropfile_test.h"
#include "support/door_state.h"
#include "support/drop_file.h"

namespace {

using namespace dropfile_test;

// A record of 128 bytes, blank except for the fields set here. Each replace puts in exactly as
// many bytes as it takes out, so the later offsets hold: the name's 12 characters fill 84 to 95.
std::string pcboard_bytes() {
    std::string bytes(128, ' ');
    bytes.replace(18, 5, "14400");
    bytes.replace(84, 12, "Ada Lovelace");
    bytes[125] = '1';
    return bytes;
}

// The level is stored as a raw byte, not a digit: 7 means the byte value 7, where the record above
// uses the character '1'.
std::string users_bytes(char security) {
    std::string bytes(400, ' ');
    bytes[107] = security;
    return bytes;
}

// Each test gets a new fixture, so both directories start afresh. Files in configured are what a
// reader finds with no override; each test puts its own in elsewhere.
class DropfileOverride : public ::testing::Test {
    testing_support::SavedDoorState saved_state_; // first, so it goes after TearDown

  protected:
    void SetUp() override {
        // The configuration's directory holds a different caller, so taking it shows.
        configured.write("DOOR.SYS", testing_support::local_door_sys());
        configured.write("PCBOARD.SYS", pcboard_bytes());
        // Level 1 here, against 7 in the test's own users file, tells which of the two was read.
        configured.write("USERS", users_bytes(1));
        // Made in advance so that files can be written into it; the message test relies on it
        // being there but empty.
        std::filesystem::create_directory(elsewhere / "node2");
    }
    // The override outlasts the test that set it, so it is cleared for the next one.
    void TearDown() override { door::set_dropfile_override(""); }

    // Replaces the tenth line of the fixture; at() throws if the fixture is shorter, rather than
    // writing out of bounds.
    std::string door_sys_of(const std::string& user) {
        std::vector<std::string> lines = fixture_lines("DOOR.SYS");
        lines.at(9) = user;
        return joined(lines, "\r\n");
    }

    ScratchDirectory configured, elsewhere;
};

// Every candidate file carries a different user name, so OrbUserName shows which was read and
// gfilename the path used.
TEST_F(DropfileOverride, ReadersLookWhereTheOptionSays) {
    const std::string node2 = elsewhere / "node2";
    elsewhere.write("node2/door.sys", door_sys_of("Lower Case"));
    elsewhere.write("caller.drop", door_sys_of("Odd Name"));
    // A near miss: a lookup that compared only the start of the name could pick this file.
    elsewhere.write("node2/DOOR.SYS.bak", door_sys_of("Not This"));
    const struct {
        const char* how;
        std::string option;
        std::string user;
        std::string gfilename;
    } cases[] = {
        {"no option", "", "Dee Caller", configured / "DOOR.SYS"},
        {"directory, found ignoring case", node2, "Lower Case", node2 + "/door.sys"},
        {"directory with its slash", node2 + "/", "Lower Case", node2 + "/door.sys"},
        {"file of any name", elsewhere / "caller.drop", "Odd Name", elsewhere / "caller.drop"},
    };
    for (const auto& c : cases) {
        // Clears what the previous case read, so a reader that did nothing cannot pass on old
        // values.
        reset_record(configured.path());
        door::set_dropfile_override(c.option);
        ReadDoorSys();
        EXPECT_EQ(OrbUserName, c.user) << c.how;
        EXPECT_EQ(gfilename, c.gfilename) << c.how;
    }
}

TEST_F(DropfileOverride, UsersLiesBesideTheNamedPcboardFile) {
    elsewhere.write("node2/pcb.dat", pcboard_bytes());
    // In lower case, so USERS too must be found ignoring case. gfilename ends up naming this file
    // because it is read after pcb.dat.
    elsewhere.write("node2/users", users_bytes(7));
    reset_record(configured.path());
    door::set_dropfile_override(elsewhere / "node2/pcb.dat");
    ReadPCBoard();
    EXPECT_EQ(OrbSecurityLevel, 7);
    EXPECT_EQ(gfilename, elsewhere / "node2/users");
}

// The configured directory holds good files under the usual names, so a reader that fell back to
// them would not give these messages.
TEST_F(DropfileOverride, MessagesNameTheFileLookedFor) {
    const struct {
        const char* how;
        std::string option;
        void (*reader)();
        std::string message;
    } cases[] = {
        {"directory without the file", elsewhere / "node2", ReadDoorSys,
         "\xFE ERROR: " + (elsewhere / "node2/DOOR.SYS") + " not found!\a\a\n"},
        {"missing directory", elsewhere / "node9/", ReadDoorSys,
         "\xFE ERROR: " + (elsewhere / "node9/DOOR.SYS") + " not found!\a\a\n"},
        {"missing file, with the format's name beside it", elsewhere / "missing.sys", ReadDoorSys,
         "\xFE ERROR: " + (elsewhere / "missing.sys") + " not found!\a\a\n"},
        {"no USERS beside the file", elsewhere / "pcb.dat", ReadPCBoard,
         "\xFE ERROR: " + (elsewhere / "USERS") + " not found!\a\a\n"},
        {"short file", elsewhere / "short.sys", ReadDoorSys,
         "\xFE Error reading file: " + (elsewhere / "short.sys") + "!\n\a\a"},
    };
    // Present and complete, so ReadPCBoard gets past it and fails on USERS instead.
    elsewhere.write("pcb.dat", pcboard_bytes());
    elsewhere.write("short.sys", "COM1:\r\n");
    // The usual name beside missing.sys: an option naming a file must not settle for it.
    elsewhere.write("door.sys", testing_support::local_door_sys());
    for (const auto& c : cases) {
        reset_record(configured.path());
        door::set_dropfile_override(c.option);
        EXPECT_EQ(failure_output(c.reader, configured), c.message) << c.how;
    }
}

} // namespace
