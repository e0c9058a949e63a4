#pragma once
// Both ends of a BBS package's telnet node on 127.0.0.1: the door started on
// an accepted socket the way a package hands it over, and a scripted telnet
// client on the other end.
//
//     Listener listener;
//     TelnetClient client(listener.connect());
//     DoorProcess door;
//     ASSERT_TRUE(door.start({POLLWICK_BINARY, "door.cfg"}, dir, listener.accept(), 5));
//     ASSERT_TRUE(client.wait_for("Your Choice"));
//
// Every wait ends by itself: it returns as soon as its condition holds, or
// fails when the deadline passes or the far end has gone.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/scripted_terminal.h"
#include "support/telnet_bytes.h"

namespace telnet_e2e {

using Deadline = std::chrono::milliseconds;
constexpr Deadline default_deadline{10'000};

class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept;
    Fd& operator=(Fd&& other) noexcept;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// A listening TCP socket on 127.0.0.1, on a port the kernel picks.
class Listener {
  public:
    Listener();
    int port() const { return port_; }
    // A client's end, connected at once (the kernel completes it on loopback).
    Fd connect() const;
    // The next connection's door-side end; closed when none comes in time.
    Fd accept(Deadline deadline = default_deadline) const;

  private:
    Fd socket_;
    int port_ = 0;
};

// The door as a package runs it for a telnet node: in a session of its own
// with no controlling terminal (so no sysop screen), standard input on
// /dev/null, standard output and error into dir/door.out, and the caller's
// socket as descriptor handle_fd. The socket given is closed here once the
// door holds it, as the package would leave it to the door. The destructor
// kills the door if it still runs.
class DoorProcess {
  public:
    DoorProcess() = default;
    ~DoorProcess();
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;

    testing::AssertionResult start(const std::vector<std::string>& argv, const std::string& dir,
                                   Fd socket, int handle_fd);
    testing_support::ExitStatus wait_for_exit(Deadline deadline = default_deadline);

  private:
    pid_t pid_ = -1;
    Fd pidfd_;
    testing_support::ExitStatus status_;
};

// The caller's telnet client, driven byte by byte. What arrives is kept raw
// and decoded: commands and subnegotiations apart, IAC IAC as one 0xFF.
class TelnetClient {
  public:
    explicit TelnetClient(Fd fd);

    // Raw bytes, commands included; all of them go out before it returns.
    void send(std::string_view bytes);
    // Waits for text in the decoded data after the previous match.
    testing::AssertionResult wait_for(std::string_view text, Deadline deadline = default_deadline);
    // Waits for bytes anywhere in what arrived raw.
    testing::AssertionResult wait_for_raw(std::string_view bytes,
                                          Deadline deadline = default_deadline);
    const std::string& raw() const { return raw_; }
    const std::string& data() const { return data_; }
    // Hangs up: the door sees the end of the connection.
    void close() { fd_.reset(); }

  private:
    enum class State { data, iac, option, subnegotiation, subnegotiation_iac };
    void decode(unsigned char byte);
    // Reads what has come within the time left; false once the door has gone.
    bool read_some(std::chrono::steady_clock::time_point until);
    template <class Done>
    testing::AssertionResult wait(Done done, std::string_view what, Deadline deadline);

    Fd fd_;
    std::string raw_;
    std::string data_;
    std::size_t data_taken_ = 0;
    State state_ = State::data;
    bool closed_ = false;
};

} // namespace telnet_e2e
