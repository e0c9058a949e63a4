// The report reads each file under the nodes' lock: it waits for an append
// or a rewrite in progress and then reads the file as that node left it.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

#include "app/booths/files.h"
#include "door/orb.h"
#include "report_support.h"

namespace report_test {
namespace {

class Locks : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file("booths.dat", "Mine\r\nMine.dat\r\nYours\r\nYours.dat\r\n");
        write_file("Mine.dat", "1\r\n1/1/2020\r\n0\r\nOwner\r\nMine?\r\nYes\r\nNo\r\n");
        write_file("Mine.vtd", "1Ann\r\n");
        write_file("Yours.dat", "1\r\n1/1/2020\r\n0\r\nOwner\r\nYours?\r\nYes\r\nNo\r\n");
    }
    // The hook outlives a test, so it is cleared here even when an ASSERT ends the test early.
    void TearDown() override { booths::fault_seam::set_rewrite_hook(nullptr); }
    std::vector<std::string> args() const {
        return {"--format", "json", "--voters", scratch_.path()};
    }

    // Must stay declared before in_, whose initialiser reads its path; destruction runs the other
    // way round, so in_ goes first.
    Scratch scratch_;
    WorkingDirectory in_{scratch_.path()};
};

// A node's write lock, held while it appends in two pieces.
class HeldLock {
  public:
    // The zeroed start and length with SEEK_SET lock the whole file, bytes appended later
    // included. The lock belongs to the open file description, which a forked child shares, so
    // O_CLOEXEC matters: without it the report would inherit the descriptor and keep the lock
    // alive after release().
    explicit HeldLock(const char* path) : fd_(::open(path, O_RDWR | O_APPEND | O_CLOEXEC)) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        EXPECT_EQ(::fcntl(fd_, F_OFD_SETLKW, &lock), 0);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock() { release(); }
    void write(std::string_view bytes) {
        EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Closing the descriptor drops the lock; the -1 makes the destructor's later call do nothing.
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

struct Append {
    const char* file;
    std::string_view first, rest;
    std::string_view seen;     // in the report once the append is whole
    std::string_view not_seen; // what the half-done append would show
};

TEST_F(Locks, AnAppendInProgressIsWaitedForAndReadWhole) {
    // In the first row the file ends in 2Bo until the rest makes it 2Bob. The closing quote in
    // not_seen keeps "Bo" from matching inside "Bob".
    const Append appends[] = {
        {"Mine.vtd", "2Bo", "b\r\n", "{\"name\": \"Bob\", \"choice\": 2}", "\"Bo\""},
        {"Mine.dat", "Mayb", "e\r\n", "\"text\": \"Maybe\"", "\"Mayb\""},
    };
    for (const Append& append : appends) {
        SCOPED_TRACE(append.file);
        HeldLock node(append.file);
        node.write(append.first);
        Running report(args());
        // The second piece may go in only once the report is blocked; a report that started late
        // would find the whole line and prove nothing.
        ASSERT_TRUE(wait_for_lock_waiter(append.file));
        node.write(append.rest);
        node.release();
        const Result result = report.finish();
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find(append.seen), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find(append.not_seen), std::string::npos) << result.out;
    }
}

// The hook takes no arguments, so the test passes it its data here. The report is optional because
// it must be constructed inside the hook and Running cannot be assigned.
std::optional<Running> during_rewrite;
const char* rewritten = nullptr;
std::vector<std::string> rewrite_args;

// Inside the rewrite, with its locks held: the report comes to wait.
void start_report_inside_rewrite() {
    during_rewrite.emplace(rewrite_args);
    EXPECT_TRUE(wait_for_lock_waiter(rewritten));
}

TEST_F(Locks, ARewriteInProgressIsWaitedForAndItsNewFileRead) {
    rewrite_args = args();
    booths::fault_seam::set_rewrite_hook(start_report_inside_rewrite);

    rewritten = "Mine.vtd";
    ASSERT_EQ(booths::change_vote_file(booths::caller_named("Ann", BoothDate{}), "Mine.vtd", 2),
              booths::Code::none);
    // Collected only after the rewrite has returned: finish() inside the hook would wait for a
    // report that itself waits for the rewrite's lock.
    Result result = during_rewrite->finish();
    during_rewrite.reset();
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("{\"name\": \"Ann\", \"choice\": 2}"), std::string::npos)
        << result.out;

    // Deleting Yours.dat also rewrites the index, and that is the lock the report waits for here.
    rewritten = "booths.dat";
    ASSERT_EQ(
        booths::delete_booth_files(booths::caller_named("Ann", BoothDate{}), "Yours.dat").code,
        booths::Code::none);
    result = during_rewrite->finish();
    during_rewrite.reset();
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find("Yours"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\"subject\": \"Mine\""), std::string::npos) << result.out;
}

} // namespace
} // namespace report_test
