// A node that waits for another's lock gives up when the holder hangs, and
// at once when a hang-up or termination signal comes.
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "app/boothfiles.h"
#include "app/boothrecords.h"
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

} // namespace
} // namespace booth_test
