/*
 * Checks the two rewrites that replace a shared file: a caller's change to the votes file, through
 * vtd.tmp, and a deletion's change to the index, through booths.bak. Each holds the file's lock,
 * writes the new content to the work file and renames that over the old one, so a failure on the
 * way leaves the old content standing. Faults set through the seam stop a rewrite at a chosen
 * step, and a rewrite hook lets a second node queue at the lock in the middle of one. A deletion
 * also removes the booth's own files, after it has the index lock and before it rewrites the
 * index.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "app/booths/files.h"
#include "booth_dir.h"

namespace booth_test {
namespace {

using booths::Code;
using booths::fault_seam::Op;

// The caller's record stands between two others, so a rewrite that loses or shifts a neighbour
// shows.
constexpr const char* votes = "1Alice\r\n2Night Owl\r\n3Bob\r\n";

class ChangeVote : public BoothDir {};

// A rewrite also tidies the file: bare line feeds become CR LF and empty lines go. Both of the
// caller's records change, while "Night Owls" is another name and keeps its 5.
TEST_F(ChangeVote, OnlyTheCallersRecordsChangeInPlace) {
    struct Case {
        std::string before;
        int ansnum;
        std::string after;
    };
    const std::vector<Case> cases = {
        {votes, 3, "1Alice\r\n3Night Owl\r\n3Bob\r\n"},
        {votes, 2, votes},
        {"1Alice\n2Night Owl\n\n4Night Owl\n5Night Owls\n", 7,
         "1Alice\r\n7Night Owl\r\n7Night Owl\r\n5Night Owls\r\n"},
        {"1Ann\r\n32Pac\r\n", 14, "1Ann\r\n142Pac\r\n"},
    };
    for (const Case& c : cases) {
        make_booth("Meetingb", c.before);
        // The name "2Pac" starts with a digit, so "32Pac" could be read as vote 32 by "Pac". It
        // has to match as vote 3 by "2Pac", and a change to 14 then gives "142Pac".
        set_user(c.before.find("2Pac") != std::string::npos ? "2Pac" : "Night Owl");
        EXPECT_EQ(booths::change_vote_file(caller(), "Meetingb.vtd", c.ansnum), Code::none)
            << c.before;
        EXPECT_EQ(read("Meetingb.vtd"), c.after) << c.before;
        EXPECT_FALSE(exists("vtd.tmp"));
    }
}

// A change does not create the votes file; it fails with the code for a rewrite that could not
// begin.
TEST_F(ChangeVote, WithoutAVotesFileThereIsNothingToChange) {
    EXPECT_EQ(booths::change_vote_file(caller(), "Meetingb.vtd", 1), Code::rename_votes);
    EXPECT_FALSE(exists("Meetingb.vtd"));
}

// A caller whose record went missing (a votes file that could not be read
// when voted_yet looked) still gets exactly one record.
TEST_F(ChangeVote, ACallerWithoutARecordGetsOneAtTheEnd) {
    make_booth("Meetingb", "1Alice\r\n");
    EXPECT_EQ(booths::change_vote_file(caller(), "Meetingb.vtd", 2), Code::none);
    EXPECT_EQ(read("Meetingb.vtd"), "1Alice\r\n2Night Owl\r\n");
}

// Passing nullopt drops the records instead of changing them. The second call finds none left and
// still succeeds, and unlike a change it adds no record for the caller.
TEST_F(ChangeVote, DroppingTakesOnlyTheCallersRecords) {
    make_booth("Meetingb", "1Alice\r\n2Night Owl\r\n3Bob\r\n4Night Owl\r\n");
    EXPECT_EQ(booths::rewrite_voter_records(caller(), "Meetingb.vtd", std::nullopt), Code::none);
    EXPECT_EQ(read("Meetingb.vtd"), "1Alice\r\n3Bob\r\n");
    EXPECT_EQ(booths::rewrite_voter_records(caller(), "Meetingb.vtd", std::nullopt), Code::none);
    EXPECT_EQ(read("Meetingb.vtd"), "1Alice\r\n3Bob\r\n");
}

// Only the holder of the work file's lock writes it, so one standing when
// the lock is held was left by a node that died mid-rewrite.
TEST_F(ChangeVote, AStaleWorkFileIsRemovedAndLogged) {
    make_booth("Meetingb", votes);
    write("vtd.tmp", "left over");
    EXPECT_EQ(booths::change_vote_file(caller(), "Meetingb.vtd", 3), Code::none);
    EXPECT_EQ(read("Meetingb.vtd"), "1Alice\r\n3Night Owl\r\n3Bob\r\n");
    EXPECT_FALSE(exists("vtd.tmp"));
    // The cleanup goes to the log alone, since the change itself went through and returned none.
    EXPECT_EQ(read("error.log"), "12/21/1996 - Night Owl - Removed vtd.tmp left by an "
                                 "interrupted change: code 1170\r\n");
    // One that cannot be removed still blocks, as before.
    std::filesystem::create_directory("vtd.tmp");
    EXPECT_EQ(booths::change_vote_file(caller(), "Meetingb.vtd", 1), Code::rename_votes);
    EXPECT_EQ(read("Meetingb.vtd"), "1Alice\r\n3Night Owl\r\n3Bob\r\n");
}

// The code tells how far the rewrite came: rename_votes when the work file could not be opened,
// read_votes_work when the old votes could not be read, write_votes from the first write up to the
// rename. The work file is gone after each of them.
TEST_F(ChangeVote, AFailedRewriteLeavesTheVotesWhereTheyWere) {
    struct Case {
        Op op;
        const char* path;
        Code code;
    };
    const std::vector<Case> cases = {
        {Op::read, "Meetingb.vtd", Code::read_votes_work},
        {Op::write, "vtd.tmp", Code::write_votes},
        {Op::sync, "vtd.tmp", Code::write_votes},
        {Op::rename, "vtd.tmp", Code::write_votes},
        {Op::open, "vtd.tmp", Code::rename_votes},
    };
    for (const Case& c : cases) {
        make_booth("Meetingb", votes);
        booths::fault_seam::fail(c.op, c.path);
        EXPECT_EQ(booths::change_vote_file(caller(), "Meetingb.vtd", 3), c.code) << c.path;
        booths::fault_seam::clear_faults();
        EXPECT_EQ(read("Meetingb.vtd"), votes) << c.path;
        EXPECT_FALSE(exists("vtd.tmp")) << c.path;
    }
}

// Set by the rewrite hooks, which take no arguments, and read by the tests to collect the second
// node's result.
pid_t helper = -1;

// Starts a node that appends a vote and waits until it is held at the lock.
void vote_meanwhile() {
    helper = start_node([] {
        BoothDir::set_user("Late Voter");
        return booths::append_vote(caller(), "Meetingb.vtd", 2) == Code::none ? 0 : 1;
    });
    // The rewrite stays paused in its hook until the other node is queued; without this wait the
    // append might come only after the change and prove nothing.
    wait_for_lock_waiter("Meetingb.vtd");
}

// The rename puts a new file in place of the one the late voter waits on. Its append must land in
// the new file, or the vote would vanish with the old one.
TEST_F(ChangeVote, AVoteAppendedDuringTheChangeIsKept) {
    make_booth("Meetingb", votes);
    booths::fault_seam::set_rewrite_hook(vote_meanwhile);
    EXPECT_EQ(booths::change_vote_file(caller(), "Meetingb.vtd", 1), Code::none);
    EXPECT_EQ(finish_node(helper), 0);
    EXPECT_EQ(read("Meetingb.vtd"), "1Alice\r\n1Night Owl\r\n3Bob\r\n2Late Voter\r\n");
}

class Deletion : public BoothDir {
  protected:
    void SetUp() override {
        BoothDir::SetUp();
        for (const char* base : {"One", "Two", "Three", "Four", "Five"})
            make_booth(base, "1Ann\r\n");
        write("booths.dat", index);
    }
    // Booth 3 ends its lines with bare line feeds, so a rewrite shows whether it reads them and
    // writes CR LF.
    static constexpr const char* index =
        "Booth 1\r\nOne.dat\r\nBooth 2\r\nTwo.dat\r\nBooth 3\nThree.dat\nBooth 4\r\nFour.dat\r\n"
        "Booth 5\r\nFive.dat\r\n";
};

// Records are matched by file name, not by subject, so the second entry for Two.dat goes too
// although it is called "Again".
TEST_F(Deletion, TheBoothsFilesAndEveryRecordOfItGo) {
    write("booths.dat", std::string(index) + "Again\r\nTwo.dat\r\n");
    const booths::Deleted deleted = booths::delete_booth_files(caller(), "Two.dat");
    EXPECT_EQ(deleted.code, Code::none);
    EXPECT_TRUE(deleted.had_votes);
    EXPECT_FALSE(exists("Two.dat"));
    EXPECT_FALSE(exists("Two.vtd"));
    EXPECT_FALSE(exists("booths.bak"));
    EXPECT_EQ(read("booths.dat"), "Booth 1\r\nOne.dat\r\nBooth 3\r\nThree.dat\r\nBooth "
                                  "4\r\nFour.dat\r\nBooth 5\r\nFive.dat\r\n");
}

TEST_F(Deletion, ABoothWithoutVotesSaysSo) {
    std::filesystem::remove("Four.vtd");
    const booths::Deleted deleted = booths::delete_booth_files(caller(), "Four.dat");
    EXPECT_EQ(deleted.code, Code::none);
    EXPECT_FALSE(deleted.had_votes);
    EXPECT_EQ(booths::read_index()->size(), 4u);
}

// An index left without records is removed, not kept empty, and read_index then returns no value.
TEST_F(Deletion, TheLastBoothTakesTheIndexWithIt) {
    write("booths.dat", "Booth 1\r\nOne.dat\r\n");
    EXPECT_EQ(booths::delete_booth_files(caller(), "One.dat").code, Code::none);
    EXPECT_FALSE(exists("booths.dat"));
    EXPECT_FALSE(booths::read_index());
    // Another node deleted the last booth first: nothing is left to drop.
    EXPECT_EQ(booths::delete_booth_files(caller(), "Two.dat").code, Code::none);
}

void create_meanwhile() {
    helper = start_node(
        [] { return booths::append_index_record("New", "New.dat") == Code::none ? 0 : 1; });
    wait_for_lock_waiter("booths.dat");
}

// Dropping One.dat empties the index, which would normally remove it, while another node waits to
// append to it. The new record must still end up in a booths.dat that can be found by name.
TEST_F(Deletion, ABoothCreatedMeanwhileIsKept) {
    write("booths.dat", "Booth 1\r\nOne.dat\r\n");
    booths::fault_seam::set_rewrite_hook(create_meanwhile);
    EXPECT_EQ(booths::delete_booth_files(caller(), "One.dat").code, Code::none);
    EXPECT_EQ(finish_node(helper), 0);
    EXPECT_EQ(read("booths.dat"), "New\r\nNew.dat\r\n");
}

TEST_F(Deletion, FailuresLeaveTheIndexAsItWas) {
    struct Case {
        Op op;
        const char* path;
        Code code;
        // False where the fault strikes before the booth's files are removed. The lock on
        // booths.dat is among these, so a deletion that cannot get the index leaves the booth
        // whole.
        bool files_removed;
    };
    const std::vector<Case> cases = {
        {Op::remove, "Three.dat", Code::remove_definition, false},
        // A votes file that stands but cannot be locked is no "no votes".
        {Op::open, "Three.vtd", Code::remove_definition, false},
        {Op::lock, "Three.vtd", Code::remove_definition, false},
        {Op::lock, "Three.dat", Code::remove_definition, false},
        {Op::lock, "booths.dat", Code::rename_index, false},
        {Op::open, "booths.bak", Code::rename_index, true},
        {Op::read, "booths.dat", Code::read_index_backup, true},
        {Op::write, "booths.bak", Code::write_index, true},
        {Op::sync, "booths.bak", Code::write_index, true},
        {Op::rename, "booths.bak", Code::write_index, true},
    };
    for (const Case& c : cases) {
        // Earlier cases may have removed the booth's files, so each one starts with them in place
        // again.
        make_booth("Three", "1Ann\r\n");
        booths::fault_seam::fail(c.op, c.path);
        const booths::Deleted deleted = booths::delete_booth_files(caller(), "Three.dat");
        EXPECT_EQ(deleted.code, c.code) << c.path;
        // Holds even when the votes file could not be opened or locked: failing to reach it does
        // not count as having no votes.
        EXPECT_TRUE(deleted.had_votes) << c.path;
        booths::fault_seam::clear_faults();
        EXPECT_EQ(read("booths.dat"), index) << c.path;
        EXPECT_FALSE(exists("booths.bak")) << c.path;
        EXPECT_EQ(exists("Three.dat"), !c.files_removed) << c.path;
        EXPECT_EQ(exists("Three.vtd"), !c.files_removed) << c.path;
    }
    // Each failure was returned as a code and left no work file behind, so there was nothing to
    // log.
    EXPECT_FALSE(exists("error.log"));
}

// The definition file goes first: from then on the booth is shown nowhere,
// and what is left of it goes with the next deletion.
TEST_F(Deletion, ABoothCutShortAfterItsDefinitionIsClearedByTheNext) {
    booths::fault_seam::fail(Op::remove, "Three.vtd");
    EXPECT_EQ(booths::delete_booth_files(caller(), "Three.dat").code, Code::remove_definition);
    booths::fault_seam::clear_faults();
    EXPECT_FALSE(exists("Three.dat"));
    EXPECT_TRUE(exists("Three.vtd"));
    EXPECT_EQ(read("booths.dat"), index);
    // The index file still lists five booths, but read_index leaves out Three because its
    // definition file is gone.
    EXPECT_EQ(booths::read_index()->size(), 4u);
    // Deleting One also clears what Three left: its votes file and its index record, so three of
    // the five records remain.
    EXPECT_EQ(booths::delete_booth_files(caller(), "One.dat").code, Code::none);
    EXPECT_FALSE(exists("Three.vtd"));
    EXPECT_EQ(read("booths.dat"),
              "Booth 2\r\nTwo.dat\r\nBooth 4\r\nFour.dat\r\nBooth 5\r\nFive.dat\r\n");
}

TEST_F(Deletion, AStaleWorkFileIsRemovedAndLogged) {
    write("booths.bak", "left over");
    EXPECT_EQ(booths::delete_booth_files(caller(), "Three.dat").code, Code::none);
    EXPECT_FALSE(exists("booths.bak"));
    EXPECT_EQ(booths::read_index()->size(), 4u);
    EXPECT_EQ(read("error.log"), "12/21/1996 - Night Owl - Removed booths.bak left by an "
                                 "interrupted change: code 1104\r\n");
    // One that cannot be removed still fails; the booth's record stays, unshown.
    std::filesystem::create_directory("booths.bak");
    EXPECT_EQ(booths::delete_booth_files(caller(), "Four.dat").code, Code::rename_index);
    EXPECT_FALSE(exists("Four.dat"));
    EXPECT_FALSE(exists("Four.vtd"));
    // Four records are still in the file, One, Two, Four and Five, but Four has lost its
    // definition and is not counted.
    EXPECT_EQ(booths::read_index()->size(), 3u);
}

// With its only record dropped the index should go as a whole; when that fails it keeps its old
// content, and the work file is still cleaned up.
TEST_F(Deletion, AnIndexThatCannotBeRemovedIsReported) {
    write("booths.dat", "Booth 1\r\nOne.dat\r\n");
    booths::fault_seam::fail(Op::remove, "booths.dat");
    EXPECT_EQ(booths::delete_booth_files(caller(), "One.dat").code, Code::remove_index);
    EXPECT_EQ(read("booths.dat"), "Booth 1\r\nOne.dat\r\n");
    EXPECT_FALSE(exists("booths.bak"));
}

// Two things fail here and only one code can be returned: the write error, which came first, goes
// to the caller, and the failed cleanup goes to the log.
TEST_F(Deletion, AWorkFileThatStaysBehindIsLogged) {
    booths::fault_seam::fail(Op::write, "booths.bak");
    booths::fault_seam::fail(Op::remove, "booths.bak");
    EXPECT_EQ(booths::delete_booth_files(caller(), "Three.dat").code, Code::write_index);
    EXPECT_EQ(read("error.log"),
              "12/21/1996 - Night Owl - Error removing booth temp file: code 1147\r\n");
    EXPECT_EQ(read("booths.dat"), index);
}

// Nothing else failed: the screen reports it, so the log line is its own.
TEST_F(Deletion, AWorkFileThatStaysAfterASuccessIsTheCode) {
    booths::fault_seam::fail(Op::remove, "booths.bak");
    // The last record dropped, and a booth the index no longer lists.
    for (const char* before : {"Booth 1\r\nOne.dat\r\n", "Booth 2\r\nTwo.dat\r\n"}) {
        make_booth("One", "1Ann\r\n");
        write("booths.dat", before);
        EXPECT_EQ(booths::delete_booth_files(caller(), "One.dat").code, Code::remove_index_backup)
            << before;
        EXPECT_TRUE(exists("booths.bak")) << before;
        // The fault stays set for both rounds, so the test removes the file directly. Left
        // standing, it would make the next deletion fail with rename_index, as a stale work file
        // that cannot be removed does.
        std::filesystem::remove("booths.bak");
    }
    EXPECT_EQ(read("booths.dat"), "Booth 2\r\nTwo.dat\r\n");
    EXPECT_FALSE(exists("error.log"));
}

// The name is checked before it is used as a path: sub/x.dat exists and could be removed, yet it
// stays.
TEST_F(Deletion, AnInvalidNameRemovesNothing) {
    std::filesystem::create_directory("sub");
    write("sub/x.dat", "keep");
    EXPECT_EQ(booths::delete_booth_files(caller(), "sub/x.dat").code, Code::remove_definition);
    EXPECT_EQ(booths::delete_booth_files(caller(), "../x.dat").code, Code::remove_definition);
    EXPECT_TRUE(exists("sub/x.dat"));
    EXPECT_EQ(read("booths.dat"), index);
}

} // namespace
} // namespace booth_test
