// A node waiting for another's lock stops waiting once its caller's socket
// closes, not only on a hang-up signal or at the wait's limit.
#include <fcntl.h>

#include <cerrno>
#include <chrono>

#include "app/booths/io.h"
#include "remote/remote_fixture.h"
#include "support/scratch.h"

namespace remote_test {
namespace {

class LockWaitLine : public RemoteSession {
  protected:
    void TearDown() override {
        booths::fault_seam::reset_lock_wait();
        RemoteSession::TearDown();
    }
    testing_support::ScratchDirectory dir_;
};

TEST_F(LockWaitLine, AClosedCallerSocketEndsTheWait) {
    const testing_support::WorkingDirectory in(dir_.path());
    call_in_on(Kind::stream_socket);
    testing_support::write_file("held.vtd", "1Ann\r\n");
    // Another open file description's lock stands in for another node's.
    const booths::io::Fd holder = booths::io::open_locked("held.vtd", O_RDWR);
    ASSERT_TRUE(holder);
    // With no time to wait, the first look after the first tick answers:
    // EINTR for a caller found gone, ETIMEDOUT for one still taken as there.
    booths::fault_seam::set_lock_wait(std::chrono::milliseconds(0));
    hang_up_caller();
    const booths::io::Fd waiter = booths::io::open_locked("held.vtd", O_RDWR);
    EXPECT_FALSE(waiter);
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(OrbCommIsCarrier(), 0);
}

} // namespace
} // namespace remote_test
