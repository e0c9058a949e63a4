// What a booth operation that fails part-way leaves, and what its log line
// names: the state the listing and the walk then find.
#include <cerrno>
#include <string>

#include "app/boothfiles.h"
#include "booth_dir.h"

namespace booth_test {
namespace {

using booths::Code;
using Op = booths::fault_seam::Op;

class FailedStep : public BoothDir {};

TEST_F(FailedStep, AFailedFirstCreationLeavesNoIndex) {
    const struct {
        Op op;
        const char* path;
        Code code;
    } cases[] = {
        {Op::write, "booth.tmp", Code::create_definition},
        {Op::write, "booths.dat", Code::append_index},
        {Op::sync, "booths.dat", Code::append_index},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::remove("booths.dat");
        booths::fault_seam::clear_faults();
        booths::fault_seam::fail(c.op, c.path);
        const std::string_view answers[] = {"Yes"};
        EXPECT_EQ(booths::create_booth_files(caller(), {"First", "Why?", answers}).code, c.code);
        EXPECT_FALSE(exists("booths.dat"));
        EXPECT_FALSE(exists("First.dat"));
        EXPECT_FALSE(booths::read_index());
        EXPECT_EQ(errno, ENOENT);
    }
}

} // namespace
} // namespace booth_test
