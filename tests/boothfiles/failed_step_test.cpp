// What a booth operation that fails part-way leaves, and what its log line
// names: the state the listing and the walk then find.
#include <cerrno>
#include <string>

#include "app/booths/files.h"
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
        // Each round starts with no index, so the creation under test is the one that has to make
        // booths.dat.
        std::remove("booths.dat");
        booths::fault_seam::clear_faults();
        booths::fault_seam::fail(c.op, c.path);
        const std::string_view answers[] = {"Yes"};
        // Each failing step gives its own code: a failed write of booth.tmp stops at the
        // definition, while a failed write or sync of booths.dat comes after it and must take back
        // First.dat as well.
        EXPECT_EQ(booths::create_booth_files(caller(), {"First", "Why?", answers}).code, c.code);
        EXPECT_FALSE(exists("booths.dat"));
        EXPECT_FALSE(exists("First.dat"));
        // A missing index and an empty one differ: read_index must give no value, with errno
        // ENOENT. errno is checked straight afterwards, before another call can change it.
        EXPECT_FALSE(booths::read_index());
        EXPECT_EQ(errno, ENOENT);
    }
}

// The options file stands before the booth is listed; one that cannot be
// written leaves no booth, listed or not.
TEST_F(FailedStep, ABoothWhoseOptionsCannotBeWrittenIsNotMade) {
    const std::string_view answers[] = {"Yes"};
    const booths::NewBooth booth{"First", "Why?", answers,
                                 false,   false,  "CLOSED=NO\r\nRESULTS=AUTHOR\r\n"};
    // The fault is set on First.otp, the work file, and not on First.opt. Even when only the
    // rename fails, neither name may remain, nor may the definition or the index.
    for (const Op op : {Op::write, Op::sync, Op::rename}) {
        booths::fault_seam::clear_faults();
        booths::fault_seam::fail(op, "First.otp");
        EXPECT_EQ(booths::create_booth_files(caller(), booth).code, Code::write_options);
        for (const char* name : {"booths.dat", "First.dat", "First.opt", "First.otp", "booth.tmp"})
            EXPECT_FALSE(exists(name)) << name;
    }
    booths::fault_seam::clear_faults();
    EXPECT_EQ(booths::create_booth_files(caller(), booth).code, Code::none);
    EXPECT_EQ(read("First.opt"), "CLOSED=NO\r\nRESULTS=AUTHOR\r\n");
    // One record and no more: the three failed rounds before this added nothing to the index.
    EXPECT_EQ(read("booths.dat"), "First\r\nFirst.dat\r\n");
}

TEST_F(FailedStep, AnIndexThatCannotBeLockedForDeletionNamesItsStepAndChangesNothing) {
    // The index decides which step needs the lock. With A alone, its deletion would leave no
    // record, so the step is removing booths.dat (1090); with B also listed, the index must be
    // replaced by a shorter one (1103).
    const struct {
        const char* index;
        Code code;
        const char* line;
    } cases[] = {
        {"A\r\nA.dat\r\n", Code::remove_index, "Error deleting booths.dat: code 1090"},
        {"A\r\nA.dat\r\nB\r\nB.dat\r\n", Code::rename_index,
         "Error renaming booths.dat: code 1103"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        make_booth("A", "1Ann\r\n");
        make_booth("B");
        write("booths.dat", c.index);
        booths::fault_seam::clear_faults();
        booths::fault_seam::fail(Op::lock, "booths.dat");
        const booths::Deleted deleted = booths::delete_booth_files(caller(), "A.dat");
        EXPECT_EQ(deleted.code, c.code);
        // The lock is refused before anything is removed, so the index, the votes and the
        // definition all stand and no booths.bak is left.
        EXPECT_EQ(read("booths.dat"), c.index);
        EXPECT_EQ(read("A.vtd"), "1Ann\r\n");
        EXPECT_TRUE(exists("A.dat"));
        EXPECT_FALSE(exists("booths.bak"));
        // Without this the second round would read the first round's line too.
        std::remove("error.log");
        booths::log_error(caller(), deleted.code, deleted.file);
        EXPECT_EQ(read("error.log"), std::string("12/21/1996 - Night Owl - ") + c.line + "\r\n");
    }
}

TEST_F(FailedStep, AVotesFileThatStaysAfterItsBoothIsNamedInTheLog) {
    make_booth("A", "1Ann\r\n");
    write("booths.dat", "A\r\nA.dat\r\n");
    booths::fault_seam::fail(Op::remove, "A.vtd");
    const booths::Deleted deleted = booths::delete_booth_files(caller(), "A.dat");
    EXPECT_EQ(deleted.code, Code::remove_definition);
    // The code is the one for the definition, though A.dat did go. The file returned beside it is
    // what makes the log name A.vtd and not the A.dat that was asked for.
    EXPECT_EQ(deleted.file, "A.vtd");
    EXPECT_FALSE(exists("A.dat"));
    booths::log_error(caller(), deleted.code, deleted.file);
    EXPECT_EQ(read("error.log"), "12/21/1996 - Night Owl - Error deleting A.vtd: code 1070\r\n");
    // The record is a ghost that the next deletion clears, votes file and all.
    booths::fault_seam::clear_faults();
    make_booth("B");
    // A is listed again without its A.dat. Deleting B then leaves no record with a definition, so
    // booths.dat goes altogether, and A.vtd with it.
    write("booths.dat", "A\r\nA.dat\r\nB\r\nB.dat\r\n");
    EXPECT_EQ(booths::delete_booth_files(caller(), "B.dat").code, Code::none);
    EXPECT_FALSE(exists("A.vtd"));
    EXPECT_FALSE(exists("booths.dat"));
}

} // namespace
} // namespace booth_test
