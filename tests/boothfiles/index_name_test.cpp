// No booth's definition file is ever the index itself: a subject that names
// "booths.dat" gets the next name down, and an index record naming the index
// is an invalid booth that nothing reads, appends to or deletes.
#include <array>
#include <string>
#include <vector>

#include "app/booths/files.h"
#include "booth_dir.h"

namespace booth_test {
namespace {

using booths::Code;

class IndexName : public BoothDir {};

TEST_F(IndexName, TheFirstBoothNamedLikeTheIndexGetsAFileOfItsOwn) {
    const std::array<std::string_view, 1> answers = {"Yes"};
    const booths::Created created =
        booths::create_definition(caller(), {"booths", "Are they open?", answers, false, false});
    ASSERT_EQ(created.code, Code::none);
    EXPECT_EQ(created.filename, "booth.dat");
    ASSERT_EQ(booths::append_index_record("booths", created.filename), Code::none);
    EXPECT_EQ(booths::read_index(), (std::vector<booths::IndexRecord>{{"booths", "booth.dat"}}));
}

TEST_F(IndexName, ARecordNamingTheIndexLeavesTheIndexAlone) {
    const std::string index = "Food\r\nFood.dat\r\nOdd\r\nbooths.dat\r\n";
    write("booths.dat", index);
    EXPECT_FALSE(booths::valid_definition_name("booths.dat"));
    EXPECT_FALSE(booths::read_definition("booths.dat").has_value());
    EXPECT_EQ(booths::append_choice(caller(), "booths.dat", "More"), Code::append_choice);
    EXPECT_EQ(booths::delete_booth_files(caller(), "booths.dat").code, Code::remove_definition);
    EXPECT_EQ(booths::append_index_record("Odd", "booths.dat"), Code::append_index);
    EXPECT_EQ(read("booths.dat"), index);
}

} // namespace
} // namespace booth_test
