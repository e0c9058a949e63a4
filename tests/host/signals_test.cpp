#include "host/clock.h"
#include "host/signals.h"
#include "support/door_state.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class Signals : public testing::Test {
    testing_support::SavedDoorState saved_state_; // first, so it goes after TearDown

  protected:
    void SetUp() override {
        host::install_signal_handlers();
        host::clear_hangup_for_tests();
        ASSERT_EQ(pipe(fds_), 0);
    }
    void TearDown() override {
        for (int fd : fds_)
            if (fd >= 0) close(fd);
        host::clear_hangup_for_tests();
    }
    int fds_[2] = {-1, -1};
};

bool doorbell_rung() {
    pollfd bell{host::hangup_doorbell(), POLLIN, 0};
    return poll(&bell, 1, 0) == 1;
}

// The doorbell lets a wait that began just after the signal end at once.
TEST_F(Signals, HangUpAndTerminateAreOnlyNotedAndRingTheDoorbell) {
    for (int s : {SIGHUP, SIGTERM}) {
        host::clear_hangup_for_tests();
        EXPECT_FALSE(host::hangup_signalled());
        EXPECT_FALSE(doorbell_rung());
        raise(s);
        EXPECT_TRUE(host::hangup_signalled()) << strsignal(s);
        EXPECT_TRUE(doorbell_rung()) << strsignal(s);
        EXPECT_TRUE(doorbell_rung()) << "it stays rung, as the flag stays set";
    }
}

// A forked child's handler rings the same pipe; the parent's next wait
// must not take that for its own hang-up, nor keep waking for it.
TEST_F(Signals, AChildsHangUpLeavesTheParentsWaitsAlone) {
    host::set_clock(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        raise(SIGHUP);
        _exit(0);
    }
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    ASSERT_TRUE(doorbell_rung());
    host::clock().wait_for_input(host::Millis{0});
    EXPECT_FALSE(host::hangup_signalled());
    EXPECT_FALSE(doorbell_rung());
}

// The door's waits must end at a hang-up, not resume after it.
TEST_F(Signals, HangUpInterruptsABlockingRead) {
    pthread_t reader = pthread_self();
    std::atomic<bool> returned{false};
    std::thread knocker([&] {
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!returned && std::chrono::steady_clock::now() < give_up) {
            pthread_kill(reader, SIGHUP);
            std::this_thread::yield();
        }
        if (!returned) {
            EXPECT_EQ(write(fds_[1], "x", 1), 1); // the read was restarted: free it
        }
    });
    char c = 0;
    ssize_t got = read(fds_[0], &c, 1);
    int error = errno;
    returned = true;
    knocker.join();
    EXPECT_EQ(got, -1);
    EXPECT_EQ(error, EINTR);
    EXPECT_TRUE(host::hangup_signalled());
}

TEST_F(Signals, BrokenPipeIsAnErrorNotADeath) {
    close(fds_[0]);
    fds_[0] = -1;
    errno = 0;
    EXPECT_EQ(write(fds_[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
}

} // namespace
