/*
 * Checks how booths.dat is read and added to. The file holds two lines for each booth, the subject
 * and then the definition file's name, and read_index turns them into records or gives no value
 * when the file cannot be read. Tests write the raw bytes, make the definition files that the
 * records name, and compare what comes back. The later ones go through append_index_record and
 * delete_booth_files and look at the bytes those leave.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "app/booths/files.h"
#include "booth_dir.h"

namespace booth_test {
namespace {

using booths::Code;
using booths::IndexRecord;

class Index : public BoothDir {};

TEST_F(Index, RecordsReadAlikeFromCrLfAndLfFiles) {
    const std::vector<IndexRecord> expected = {{"Meeting place", "Meetingb.dat"},
                                               {"Food", "Food.dat"}};
    // The last form mixes both line ends and has no end after its final line, which must still
    // count as a filename.
    for (const char* bytes : {"Meeting place\r\nMeetingb.dat\r\nFood\r\nFood.dat\r\n",
                              "Meeting place\nMeetingb.dat\nFood\nFood.dat\n",
                              "Meeting place\r\nMeetingb.dat\nFood\nFood.dat"}) {
        // The definitions must exist, since a record without its file would be left out of the
        // result.
        make_booth("Meetingb");
        make_booth("Food");
        write("booths.dat", bytes);
        const auto records = booths::read_index();
        ASSERT_TRUE(records);
        EXPECT_EQ(*records, expected) << bytes;
    }
}

TEST_F(Index, DamagedRecordsAreCutAndAHalfRecordIsNotCounted) {
    write("booths.dat",
          std::string(25, 's') + "\n" + std::string(300, 'f') + ".dat\nA\x1b[5m\nA.dat\nLonely\n");
    make_booth("A");
    const auto records = booths::read_index();
    ASSERT_TRUE(records);
    // Five lines make two records; "Lonely" has no filename line after it and is dropped.
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[0].subject, std::string(20, 's'));
    // The 304-character name is cut to 12, which loses its ".dat", so the record is read but its
    // name is not valid.
    EXPECT_EQ((*records)[0].filename, std::string(12, 'f'));
    EXPECT_FALSE(booths::valid_definition_name((*records)[0].filename));
    // Only the escape byte is taken out; the printable "[5m" after it stays.
    EXPECT_EQ((*records)[1].subject, "A[5m");
    EXPECT_EQ((*records)[1].filename, "A.dat");
}

// A node that died mid-deletion leaves a record whose definition file is
// gone: no reader shows it, and the next deletion drops it with its votes.
TEST_F(Index, ARecordWhoseDefinitionFileIsGoneIsNotShown) {
    make_booth("Food");
    make_booth("Two", "1Ann\r\n");
    make_booth("Gone", "1Ann\r\n");
    std::filesystem::remove("Gone.dat");
    write("booths.dat", "Food\r\nFood.dat\r\nGone\r\nGone.dat\r\nTwo\r\nTwo.dat\r\n");
    const std::vector<IndexRecord> shown = {{"Food", "Food.dat"}, {"Two", "Two.dat"}};
    EXPECT_EQ(booths::read_index(), shown);
    EXPECT_EQ(booths::delete_booth_files(caller(), "Two.dat").code, Code::none);
    // Two was asked for, but Gone's record and votes go in the same rewrite, leaving Food alone.
    EXPECT_EQ(read("booths.dat"), "Food\r\nFood.dat\r\n");
    EXPECT_FALSE(exists("Gone.vtd"));
    EXPECT_TRUE(exists("Food.dat"));
}

TEST_F(Index, MissingEmptyAndUnreadableIndexesDiffer) {
    EXPECT_FALSE(booths::read_index());
    write("booths.dat", "");
    // An empty file is an index with no records, not a failure.
    ASSERT_TRUE(booths::read_index());
    EXPECT_TRUE(booths::read_index()->empty());
    std::filesystem::remove("booths.dat");
    // A directory in the index's place is there but cannot be read as a file, so it gives no
    // value, as a missing index does.
    std::filesystem::create_directory("booths.dat");
    EXPECT_FALSE(booths::read_index());
}

TEST_F(Index, AppendsAddOneRecordEachAndFailuresAreReported) {
    EXPECT_EQ(booths::append_index_record("Food", "Food.dat"), Code::none);
    EXPECT_EQ(booths::append_index_record("Meeting place", "Meetingb.dat"), Code::none);
    EXPECT_EQ(read("booths.dat"), "Food\r\nFood.dat\r\nMeeting place\r\nMeetingb.dat\r\n");
    // A name that leads out of the directory is refused with the same code as a failed write.
    EXPECT_EQ(booths::append_index_record("Bad", "../x.dat"), Code::append_index);
    booths::fault_seam::fail(booths::fault_seam::Op::write, "booths.dat");
    EXPECT_EQ(booths::append_index_record("Late", "Late.dat"), Code::append_index);
    booths::fault_seam::clear_faults();
    std::filesystem::remove("booths.dat");
    std::filesystem::create_directory("booths.dat");
    EXPECT_EQ(booths::append_index_record("Food", "Food.dat"), Code::append_index);
}

} // namespace
} // namespace booth_test
