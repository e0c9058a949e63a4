// The one scan of a vote: has_voted reads the file in large blocks, so a
// record may stand across two of them; the append and the change after it
// read under the lock only what was appended since.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "app/booths/files.h"
#include "app/booths/io.h"
#include "app/booths/vote_scan.h"
#include "booth_dir.h"

namespace booth_test {
namespace {

using booths::Code;
using booths::Voted;

constexpr std::size_t block = std::size_t{1} << 18; // the readers' block

ino_t inode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Records of other voters, 20 bytes each with CR LF, then one of the
// length that makes the text exactly `size` bytes (at least 40).
std::string others_up_to(std::size_t size) {
    std::string votes;
    for (int n = 0; votes.size() + 40 <= size; ++n) {
        char line[32];
        std::snprintf(line, sizeof line, "%d%-17.17s\r\n", n % 9 + 1, std::to_string(n).c_str());
        votes += line;
    }
    return votes + "1" + std::string(size - votes.size() - 3, 'f') + "\r\n";
}

class VotesScan : public BoothDir {};

// The caller's record where a block ends: before it, across it at each of
// its bytes, after it; and a damaged overlong line across it just before.
TEST_F(VotesScan, ARecordAcrossTwoBlocksIsFoundAndChangedInPlace) {
    const std::string record = "7Night Owl\r\n";
    struct Case {
        std::size_t starts_at;
        std::string before_record = {};
    };
    std::vector<Case> cases;
    for (std::size_t back = 0; back <= record.size(); ++back) cases.push_back({block - back});
    cases.push_back({block + 40, "9" + std::string(300, 'x') + "\r\n"}); // a line past the cap
    for (const Case& c : cases) {
        SCOPED_TRACE("record at " + std::to_string(c.starts_at));
        const std::string head =
            others_up_to(c.starts_at - c.before_record.size()) + c.before_record;
        ASSERT_EQ(head.size(), c.starts_at);
        const std::string tail = "3Ada\r\n";
        write("Meetingb.vtd", head + record + tail);
        write("Rewrite.vtd", head + record + tail);

        const booths::VotesScan scan = booths::has_voted(caller(), "Meetingb.vtd");
        ASSERT_EQ(scan.voted, Voted::yes);
        EXPECT_EQ(scan.offset, c.starts_at);
        EXPECT_EQ(scan.end, head.size() + record.size() + tail.size());
        EXPECT_EQ(scan.stable, c.before_record.empty());
        ASSERT_EQ(booths::change_vote_file(caller(), "Meetingb.vtd", 4, scan), Code::none);
        ASSERT_EQ(booths::rewrite_voter_records(caller(), "Rewrite.vtd", 4), Code::none);
        EXPECT_EQ(read("Meetingb.vtd"), read("Rewrite.vtd"));
        set_user("Ada");
        EXPECT_EQ(booths::has_voted(caller(), "Meetingb.vtd"), Voted::yes);
        set_user("Nobody");
        EXPECT_EQ(booths::has_voted(caller(), "Meetingb.vtd"), Voted::no);
        set_user("Night Owl");
    }
}

// The caller voting on another node too: the append that follows the
// scan finds that record in what was appended since, and changes it.
TEST_F(VotesScan, AVoteCastMeanwhileOnAnotherNodeIsChangedNotDoubled) {
    make_booth("Meetingb", "3Ada\r\n");
    const booths::VotesScan before = booths::has_voted(caller(), "Meetingb.vtd");
    ASSERT_EQ(before.voted, Voted::no);
    ASSERT_EQ(booths::append_vote(caller(), "Meetingb.vtd", 1), Code::none); // the other node
    set_user("Bob");
    ASSERT_EQ(booths::append_vote(caller(), "Meetingb.vtd", 5), Code::none);
    set_user("Night Owl");
    ASSERT_EQ(booths::append_vote(caller(), "Meetingb.vtd", 2, before), Code::none);
    EXPECT_EQ(read("Meetingb.vtd"), "3Ada\r\n2Night Owl\r\n5Bob\r\n");
}

// A scan of a file since replaced (a rewrite on another node) counts for
// nothing: the append reads the new file whole.
TEST_F(VotesScan, AScanOfAReplacedFileIsNotTrusted) {
    make_booth("Meetingb", "3Ada\r\n");
    const booths::VotesScan before = booths::has_voted(caller(), "Meetingb.vtd");
    write("New.vtd", "1Night Owl\r\n3Ada\r\n");
    ASSERT_EQ(std::rename("New.vtd", "Meetingb.vtd"), 0);
    ASSERT_EQ(booths::append_vote(caller(), "Meetingb.vtd", 2, before), Code::none);
    EXPECT_EQ(read("Meetingb.vtd"), "2Night Owl\r\n3Ada\r\n");
}

// A caller's next scan of a booth takes up the last one and reads only
// what was appended since, once the file is seen to be the one it read:
// the same file, the same last bytes, the caller's record where it stood.
TEST_F(VotesScan, ANextScanReadsOnlyWhatWasAppendedSince) {
    const std::string others = others_up_to(3 * block);
    struct Case {
        const char* name;
        std::string before;
        void (*meanwhile)(const std::string& before);
        Voted voted;
        bool whole_read;
    };
    const auto append = [](std::string_view bytes) {
        std::FILE* out = std::fopen("Meetingb.vtd", "ab");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    };
    static const auto append_record = [append](std::string_view record) { append(record); };
    for (const Case& c : {
             Case{"the caller voted on another node", others,
                  [](const std::string&) { append_record("4Night Owl\r\n"); }, Voted::yes, false},
             Case{"the caller's number changed in place", others + "2Night Owl\r\n3Ada\r\n",
                  [](const std::string& before) {
                      write("Meetingb.vtd",
                            std::string(before).replace(before.size() - 18, 1, "7"));
                  },
                  Voted::yes, false},
             // A vote taken back after its sync failed, and the caller's own
             // of the same length appended where it stood.
             Case{"the last record taken back, another appended", others + "5Bobby Oak\r\n",
                  [](const std::string& before) {
                      ASSERT_EQ(::truncate("Meetingb.vtd", static_cast<off_t>(before.size() - 12)),
                                0);
                      append_record("1Night Owl\r\n");
                  },
                  Voted::yes, true},
             Case{"the file was replaced", others,
                  [](const std::string& before) {
                      write("New.vtd", before + "1Night Owl\r\n");
                      std::rename("New.vtd", "Meetingb.vtd");
                  },
                  Voted::yes, true},
         }) {
        SCOPED_TRACE(c.name);
        booths::place::forget_scans();
        make_booth("Meetingb", c.before);
        const int first_start = booths::fault_seam::calls_made();
        booths::has_voted(caller(), "Meetingb.vtd");
        const int first = booths::fault_seam::calls_made() - first_start;
        c.meanwhile(c.before);
        const int next_start = booths::fault_seam::calls_made();
        const booths::VotesScan next = booths::has_voted(caller(), "Meetingb.vtd");
        const int calls = booths::fault_seam::calls_made() - next_start;
        EXPECT_EQ(next.voted, c.voted);
        EXPECT_EQ(calls >= first, c.whole_read) << calls << " calls, the whole file " << first;
        ASSERT_EQ(booths::change_vote_file(caller(), "Meetingb.vtd", 9, next), Code::none);
        const std::string after = read("Meetingb.vtd");
        EXPECT_NE(after.find("9Night Owl\r\n"), std::string::npos);
        EXPECT_EQ(after.find("Night Owl"), after.rfind("Night Owl"));
        std::remove("Meetingb.vtd");
    }
}

// The scan holds no lock while it reads, so it may see another node's
// append half written: that last line is judged under the lock, where the
// change reads it again. Finished meanwhile, it keeps the change in place;
// left unfinished (a damaged file), the rewrite gives it its line end.
TEST_F(VotesScan, AnAppendSeenHalfWrittenIsJudgedUnderTheLock) {
    struct Case {
        const char* name;
        std::string rest;
        std::string expected;
        bool in_place;
    };
    for (const Case& c :
         {Case{"finished meanwhile", "e\r\n", "3Ada\r\n2Night Owl\r\n4Eve\r\n", true},
          Case{"never finished", "", "3Ada\r\n2Night Owl\r\n4Ev\r\n", false}}) {
        SCOPED_TRACE(c.name);
        make_booth("Meetingb", "3Ada\r\n1Night Owl\r\n4Ev");
        const booths::VotesScan scan = booths::has_voted(caller(), "Meetingb.vtd");
        ASSERT_EQ(scan.voted, Voted::yes);
        std::FILE* out = std::fopen("Meetingb.vtd", "ab");
        std::fwrite(c.rest.data(), 1, c.rest.size(), out);
        std::fclose(out);
        const ino_t before = inode_of("Meetingb.vtd");
        ASSERT_EQ(booths::change_vote_file(caller(), "Meetingb.vtd", 2, scan), Code::none);
        EXPECT_EQ(read("Meetingb.vtd"), c.expected);
        EXPECT_EQ(inode_of("Meetingb.vtd") == before, c.in_place);
    }
}

// A reader's lock is let go before the scan: a writer waiting behind it
// would otherwise wait for every scan of a busy booth that overlaps.
TEST_F(VotesScan, AScanHoldsUpNoWriter) {
    make_booth("Meetingb", "3Ada\r\n");
    const booths::io::Fd reading = booths::io::open_settled("Meetingb.vtd");
    ASSERT_TRUE(reading);
    const booths::io::Fd writer = booths::io::open_file("Meetingb.vtd", O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(writer.get(), F_OFD_SETLK, &lock), 0);
}

// The record is synced after the lock is let go; one whose sync fails is
// taken back, the votes file left as it was, a new one gone again.
TEST_F(VotesScan, AVoteWhoseSyncFailsIsTakenBack) {
    for (const std::string before : {"3Ada\r\n", ""}) {
        SCOPED_TRACE(before.empty() ? "the first vote" : "a later vote");
        make_booth("Meetingb", before);
        booths::fault_seam::clear_faults();
        booths::fault_seam::fail(booths::fault_seam::Op::sync, "Meetingb.vtd");
        EXPECT_EQ(booths::append_vote(caller(), "Meetingb.vtd", 2), Code::append_vote);
        EXPECT_EQ(read("Meetingb.vtd"), before);
        booths::fault_seam::clear_faults();
        ASSERT_EQ(booths::append_vote(caller(), "Meetingb.vtd", 2), Code::none);
        EXPECT_EQ(read("Meetingb.vtd"), before + "2Night Owl\r\n");
        std::remove("Meetingb.vtd");
    }
}

// The caller's own give-up check ends a lock wait, not the session's: were
// it not asked, the wait would outlast the test's time limit.
TEST_F(VotesScan, ALockWaitEndsWhenTheCallerIsGone) {
    make_booth("Meetingb", "3Ada\r\n");
    // Another open file description's lock excludes this process's as well.
    const booths::io::Fd holder = booths::io::open_locked("Meetingb.vtd", O_RDWR);
    ASSERT_TRUE(holder);
    booths::fault_seam::set_lock_wait(std::chrono::hours(1));
    booths::Caller gone = caller();
    gone.gone = [] { return true; };
    EXPECT_EQ(booths::append_vote(gone, "Meetingb.vtd", 1), Code::append_vote);
    booths::fault_seam::reset_lock_wait();
    EXPECT_EQ(read("Meetingb.vtd"), "3Ada\r\n");
}

} // namespace
} // namespace booth_test
