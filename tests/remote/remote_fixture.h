#pragma once
// A door session whose caller is on real descriptors: the standard-I/O line
// opened on one end of a socket pair, a pair of pipes or a pseudo-terminal,
// with the test holding the caller's end.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/comm/stdio_comm.h"
#include "host/fd.h"
#include "support/door_fixture.h"
#include "support/fake_comm_driver.h"

namespace remote_test {

using host::Fd;

enum class Kind {
    stream_socket, // what a BBS hands a native door
    packet_socket, // one message per write: the test counts the door's writes
    pipes,
    pseudo_terminal,
};

inline void PrintTo(Kind kind, std::ostream* out) {
    constexpr const char* names[] = {"stream socket", "packet socket", "pipes", "pseudo-terminal"};
    *out << names[static_cast<int>(kind)];
}

// door_in/door_out go to the line; the caller reads caller_in and types on caller_out.
struct Channel {
    Fd door_in, door_out, caller_in, caller_out;
};

inline void set_non_blocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

inline Channel make_channel(Kind kind) {
    Channel c;
    std::array<int, 2> a{-1, -1}, b{-1, -1};
    switch (kind) {
    case Kind::stream_socket:
    case Kind::packet_socket:
        ::socketpair(AF_UNIX,
                     (kind == Kind::stream_socket ? SOCK_STREAM : SOCK_SEQPACKET) | SOCK_CLOEXEC, 0,
                     a.data());
        c.door_in = Fd(a[0]);
        c.door_out = Fd(::fcntl(a[0], F_DUPFD_CLOEXEC, 0));
        c.caller_in = Fd(a[1]);
        c.caller_out = Fd(::fcntl(a[1], F_DUPFD_CLOEXEC, 0));
        break;
    case Kind::pipes:
        ::pipe2(a.data(), O_CLOEXEC);
        ::pipe2(b.data(), O_CLOEXEC);
        c.door_in = Fd(a[0]);
        c.caller_out = Fd(a[1]);
        c.caller_in = Fd(b[0]);
        c.door_out = Fd(b[1]);
        break;
    case Kind::pseudo_terminal:
        ::openpty(&a[0], &a[1], nullptr, nullptr, nullptr);
        ::fcntl(a[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(a[1], F_SETFD, FD_CLOEXEC);
        c.caller_in = Fd(a[0]);
        c.caller_out = Fd(::fcntl(a[0], F_DUPFD_CLOEXEC, 0));
        c.door_in = Fd(a[1]);
        c.door_out = Fd(::fcntl(a[1], F_DUPFD_CLOEXEC, 0));
        break;
    }
    set_non_blocking(c.caller_in.get());
    return c;
}

class RemoteSession : public door_test::DoorSession {
  protected:
    void SetUp() override {
        DoorSession::SetUp();
        host::install_signal_handlers(); // SIGPIPE ignored, as in the door
    }

    void call_in_on(Kind kind) {
        channel = make_channel(kind);
        door::set_comm_driver(&driver_);
        OrbBaudRate = 38400;
        ASSERT_EQ(OrbDetectFOSSIL(), 1);
        OrbCommOpen(1);
        ASSERT_EQ(port_open, 1);
    }

    // Everything the door has written so far; empty when nothing came.
    std::string received() {
        std::string bytes;
        for (const std::string& piece : writes()) bytes += piece;
        return bytes;
    }

    // Each read's bytes; on a packet socket, one entry per write of the door.
    std::vector<std::string> writes() {
        std::vector<std::string> pieces;
        std::vector<char> buffer(256 * 1024); // a packet larger than the room is cut
        for (;;) {
            ssize_t n = ::read(channel.caller_in.get(), buffer.data(), buffer.size());
            if (n <= 0) return pieces;
            pieces.emplace_back(buffer.data(), static_cast<std::size_t>(n));
        }
    }

    void type(std::string_view bytes) {
        ASSERT_EQ(::write(channel.caller_out.get(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }

    void hang_up_caller() {
        channel.caller_in.reset();
        channel.caller_out.reset();
    }

    std::string drain_keys() {
        std::string keys;
        while (OrbCommKeyPressed()) keys.push_back(static_cast<char>(OrbCommGetch()));
        return keys;
    }

    // typed, arriving in two pieces split at every position, gives keys.
    void expect_keys_at_every_split(const std::string& typed, const std::string& keys) {
        for (std::size_t split = 0; split <= typed.size(); ++split) {
            type(typed.substr(0, split));
            std::string got = drain_keys();
            type(typed.substr(split));
            got += drain_keys();
            EXPECT_EQ(got, keys) << "split after " << split << " bytes";
            type("."); // ends any pairing before the next split
            EXPECT_EQ(drain_keys(), ".");
        }
    }

    Channel channel;

  private:
    testing_support::FakeCommDriver<> driver_{
        true, [this](int) {
            return door::open_stdio_line(channel.door_in.get(), channel.door_out.get());
        }};
};

} // namespace remote_test
