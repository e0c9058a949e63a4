// A node that waits for another's lock gives up when the holder hangs, and
// at once when a hang-up or termination signal comes.
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "app/booths/files.h"
#include "app/booths/records.h"
#include "booth_dir.h"
#include "host/signals.h"

namespace booth_test {
namespace {

using booths::Code;

// A node that takes the votes file's lock and keeps it until it is killed;
// with signal_waiter, it sends SIGTERM to the test once that waits.
pid_t hold_lock(bool signal_waiter) {
    const pid_t parent = ::getpid();
    const pid_t holder = ::fork();
    if (holder == 0) {
        const booths::io::Fd fd = booths::io::open_locked("Meetingb.vtd", O_RDWR);
        if (signal_waiter) {
            wait_for_lock_waiter("Meetingb.vtd");
            ::kill(parent, SIGTERM);
        }
        for (;;) ::pause();
    }
    return holder;
}

class LockWait : public BoothDir {
  protected:
    void TearDown() override {
        if (holder_ > 0) {
            ::kill(holder_, SIGKILL);
            finish_node(holder_);
        }
        booths::fault_seam::reset_lock_wait();
        host::clear_hangup_for_tests();
        BoothDir::TearDown();
    }
    void start_holder(bool signal_waiter) {
        holder_ = hold_lock(signal_waiter);
        wait_for_lock_holder();
    }
    // The holder has its lock once another open of the file cannot take it.
    void wait_for_lock_holder() {
        for (;;) {
            const booths::io::Fd fd = booths::io::open_file("Meetingb.vtd", O_RDWR);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            if (::fcntl(fd.get(), F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) return;
        }
    }
    pid_t holder_ = -1;
};

TEST_F(LockWait, AHolderThatHangsFailsTheOperationWithItsCode) {
    make_booth("Meetingb", "1Ann\r\n");
    start_holder(false);
    booths::fault_seam::set_lock_wait(std::chrono::milliseconds(0));
    EXPECT_EQ(booths::append_vote(caller(), "Meetingb.vtd", 2), Code::append_vote);
    EXPECT_EQ(booths::change_vote_file(caller(), "Meetingb.vtd", 2), Code::rename_votes);
    EXPECT_EQ(read("Meetingb.vtd"), "1Ann\r\n");
}

TEST_F(LockWait, AHangUpSignalEndsTheWait) {
    host::install_signal_handlers();
    make_booth("Meetingb", "1Ann\r\n");
    start_holder(true);
    EXPECT_EQ(booths::append_vote(caller(), "Meetingb.vtd", 2), Code::append_vote);
    EXPECT_TRUE(host::hangup_signalled());
    EXPECT_EQ(read("Meetingb.vtd"), "1Ann\r\n");
}

// On a network file system the wait polls: it still ends when the holder
// lets go, when the caller is gone, at a hang-up signal and at its limit.
pid_t polled_holder = -1;
int polls = 0;
TEST_F(LockWait, APolledWaitEndsAsABlockedOneDoes) {
    host::install_signal_handlers();
    struct Case {
        const char* name;
        bool (*gone)();
        bool timed_out = false;
        bool hangup = false;
        bool voted = false;
    };
    for (const Case& c : {
             Case{"the holder lets go",
                  [] {
                      if (++polls == 3) ::kill(polled_holder, SIGKILL);
                      return false;
                  },
                  false, false, true},
             Case{"the caller is gone", [] { return true; }},
             Case{"a hang-up signal came", [] { return false; }, false, true},
             Case{"the limit passed", [] { return false; }, true},
         }) {
        SCOPED_TRACE(c.name);
        make_booth("Meetingb", "1Ann\r\n");
        start_holder(false);
        polled_holder = holder_;
        polls = 0;
        booths::fault_seam::treat_as_network(true);
        booths::fault_seam::set_lock_wait(c.timed_out ? std::chrono::milliseconds(0)
                                                      : std::chrono::hours(1));
        if (c.hangup) ::raise(SIGTERM);
        booths::Caller voter = caller();
        voter.gone = c.gone;
        EXPECT_EQ(booths::append_vote(voter, "Meetingb.vtd", 2),
                  c.voted ? Code::none : Code::append_vote);
        EXPECT_EQ(read("Meetingb.vtd"), c.voted ? "1Ann\r\n2Night Owl\r\n" : "1Ann\r\n");
        ::kill(holder_, SIGKILL);
        finish_node(holder_);
        holder_ = -1;
        host::clear_hangup_for_tests();
    }
}

// The file systems whose lock waits poll: those shared by machines, and
// no local one.
TEST(NetworkFileSystems, AreToldByTheirType) {
    const struct {
        const char* name;
        unsigned long type;
        bool network;
    } cases[] = {
        {"FUSE", 0x65735546, true},   {"NFS", 0x6969, true},       {"CIFS", 0xFF534D42, true},
        {"GFS2", 0x01161970, true},   {"OCFS2", 0x7461636f, true}, {"Lustre", 0x0BD00BD0, true},
        {"GPFS", 0x47504653, true},   {"ext4", 0xEF53, false},     {"XFS", 0x58465342, false},
        {"tmpfs", 0x01021994, false},
    };
    for (const auto& c : cases) EXPECT_EQ(booths::io::network_fs_type(c.type), c.network) << c.name;
}

} // namespace
} // namespace booth_test
