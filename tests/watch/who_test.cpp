// `pollwick who` against sessions that answer badly: one that sends a byte
// now and then but never a whole answer, and one whose caller's name holds
// a C1 control code. The listing ends in its time and passes no control.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "host/unixsock.h"
#include "support/scratch.h"

namespace {

using namespace std::chrono_literals;

// A session socket served by a thread: after the watcher's hello, the
// bytes of answer, each `gap` after the last (0: all at once).
class FakeSession {
  public:
    FakeSession(const std::string& path, std::string answer, std::chrono::milliseconds gap)
        : listener_(host::listen_unix(path)), answer_(std::move(answer)), gap_(gap),
          thread_([this] { serve(); }) {}
    FakeSession(const FakeSession&) = delete;
    FakeSession& operator=(const FakeSession&) = delete;
    ~FakeSession() {
        stop_ = true;
        thread_.join();
    }

  private:
    bool wait(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    void serve() {
        while (!stop_ && !wait(listener_.get(), 20)) {
        }
        if (stop_) return;
        host::Fd link{::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC)};
        char hello[5];
        if (!wait(link.get(), 5000) || ::recv(link.get(), hello, sizeof hello, 0) <= 0) return;
        for (const char c : answer_) {
            if (gap_.count() > 0) {
                for (auto slept = 0ms; slept < gap_ && !stop_; slept += 10ms)
                    std::this_thread::sleep_for(10ms);
            }
            if (stop_ || ::send(link.get(), &c, 1, MSG_NOSIGNAL) != 1) return;
        }
        while (!stop_) std::this_thread::sleep_for(10ms);
    }

    host::Fd listener_;
    std::string answer_;
    std::chrono::milliseconds gap_;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

// A message of the session protocol: type, 16-bit length, payload.
std::string message(char type, std::string_view payload) {
    std::string out{type, static_cast<char>(payload.size() >> 8),
                    static_cast<char>(payload.size() & 0xFF)};
    return out + std::string(payload);
}

// `pollwick who` with its output on a pipe; empty when it ran past limit.
std::string run_who(const std::string& sessions, std::chrono::seconds limit) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::execl(POLLWICK_BINARY, POLLWICK_BINARY, "who", "--sessions", sessions.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (char buffer[4096];;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            ::kill(pid, SIGKILL);
            text.clear();
            break;
        }
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    ::waitpid(pid, nullptr, 0);
    return text;
}

TEST(Who, ASessionThatAnswersByteByByteIsNotWaitedForForEver) {
    const testing_support::ScratchDirectory sessions;
    ::chmod(sessions.path().c_str(), 0700);
    const std::string pid = std::to_string(::getpid());
    // Each byte within the old per-read limit, the whole never: 64 bytes promised.
    const FakeSession dripping(
        sessions / ("node3-" + pid + ".sock"),
        message('H', "\x01") + "I" + std::string("\x00\x40", 2) + std::string(64, 'x'), 300ms);
    const FakeSession hostile(
        sessions / ("node4-" + pid + ".sock"),
        message('H', "\x01") + message('I', "4\t" + pid + "\tEve\x9B[2J\tsocket 5\t3\t57\tVoting"),
        0ms);
    const auto start = std::chrono::steady_clock::now();
    const std::string listing = run_who(sessions.path(), 30s);
    ASSERT_FALSE(listing.empty()) << "who never ended";
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
    EXPECT_NE(listing.find("   3 " + std::string(7 - pid.size(), ' ') + pid + "  (not answering)"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find("Evec[2J"), std::string::npos) << listing;
    for (const char c : listing)
        EXPECT_FALSE(static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) < 0xA0)
            << "a C1 byte on the pipe";
}

} // namespace
