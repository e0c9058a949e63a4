// The descriptor layer under the caller's line: which descriptors lead to the
// same terminal, raw mode and its restoration, and the comm driver's choices.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "door/startup/channel_driver.h"
#include "host/signals.h"
#include "host/stream.h"
#include "remote_fixture.h"

namespace remote_test {
namespace {

// Both ends of a fresh pseudo-terminal. Bytes written to the master arrive at the slave as typed
// input, and the slave's output is read from the master.
struct Pty {
    Pty() {
        // Starting from -1 means that a failed openpty leaves two invalid descriptors rather than
        // random numbers.
        int m = -1, s = -1;
        ::openpty(&m, &s, nullptr, nullptr, nullptr);
        master = Fd(m);
        slave = Fd(s);
    }
    Fd master, slave;
};

// Runs check in a child process that has the slave as its controlling
// terminal; true when it exited with 0.
template <class Check> bool in_session_of(const Pty& pty, Check check) {
    pid_t pid = ::fork();
    // The child first becomes a session leader, since only a leader without a controlling terminal
    // can acquire one. It leaves through _exit so that the test program's own exit handlers do not
    // run twice.
    if (pid == 0) {
        ::setsid();
        ::ioctl(pty.slave.get(), TIOCSCTTY, 0);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal has no exit code to trust, so WIFEXITED is asked first and a
    // crash counts as false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SameFile, KnowsATerminalByAnyName) {
    Pty pty, other;
    // A second open of the same terminal gives a different descriptor number, so comparing numbers
    // would not do. O_NOCTTY keeps the open from making it the test's controlling terminal.
    Fd again(::open(::ttyname(pty.slave.get()), O_RDWR | O_NOCTTY));
    EXPECT_TRUE(host::same_file(pty.slave.get(), again.get()));
    EXPECT_FALSE(host::same_file(pty.slave.get(), other.slave.get()));
    // An invalid descriptor matches nothing, so callers may pass -1 for a channel they do not
    // have.
    EXPECT_FALSE(host::same_file(pty.slave.get(), -1));

    EXPECT_TRUE(in_session_of(pty, [&] {
        // /dev/tty is a device node of its own, so comparing the nodes alone would miss that it
        // leads to this slave.
        Fd tty(::open("/dev/tty", O_RDWR | O_NOCTTY));
        return host::same_file(tty.get(), pty.slave.get()) &&
               !host::same_file(tty.get(), other.slave.get());
    })) << "/dev/tty is the controlling terminal, not a file of its own";

    Channel sockets = make_channel(Kind::stream_socket);
    EXPECT_TRUE(host::same_file(sockets.door_in.get(), sockets.door_out.get()));
    EXPECT_FALSE(host::same_file(sockets.door_in.get(), sockets.caller_in.get()));
}

// Checks the flags one by one: no echo, line editing or signal keys, no output processing, no
// CR/LF translation or flow control, eight-bit characters, and a read that returns from the first
// byte on.
bool raw(const termios& mode) {
    return (mode.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 && (mode.c_oflag & OPOST) == 0 &&
           (mode.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXANY | IXOFF)) == 0 &&
           (mode.c_cflag & CSIZE) == CS8 && mode.c_cc[VMIN] == 1;
}

// Compares the four flag words; the control characters in c_cc are left out.
bool same_mode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag;
}

termios mode_of(const Fd& fd) {
    // Zeroed first, so a failed tcgetattr yields a mode that raw() rejects: its character size is
    // not CS8.
    termios mode{};
    ::tcgetattr(fd.get(), &mode);
    return mode;
}

TEST(RawMode, LastsAsLongAsTheGuard) {
    Pty pty;
    const termios cooked = mode_of(pty.slave);
    {
        host::RawMode guard(pty.slave.get());
        EXPECT_TRUE(guard.active());
        EXPECT_TRUE(raw(mode_of(pty.slave)));
        // Restoring early must work while the guard still lives, and its destructor then runs on a
        // terminal that is already back in its old mode.
        guard.restore();
        EXPECT_TRUE(same_mode(mode_of(pty.slave), cooked));
        ::tcsetattr(pty.slave.get(), TCSANOW, &cooked);
    }
    {
        host::RawMode guard(pty.slave.get());
        EXPECT_TRUE(raw(mode_of(pty.slave)));
    }
    EXPECT_TRUE(same_mode(mode_of(pty.slave), cooked));

    Channel pipes = make_channel(Kind::pipes);
    // A pipe has no terminal mode, so the guard stays inactive instead of failing.
    EXPECT_FALSE(host::RawMode(pipes.door_in.get()).active());
}

// The kernel's own XON/XOFF would stop the door's output below its flow
// control; the caller's Ctrl-S and Ctrl-Q must reach the door as bytes.
TEST(RawMode, CtrlSAndCtrlQReachTheDoorAndOutputKeepsFlowing) {
    Pty pty;
    termios cooked = mode_of(pty.slave);
    // Flow control is switched on beforehand so that the guard has something to take away and, at
    // the end, to bring back.
    cooked.c_iflag |= IXON | IXANY | IXOFF;
    ::tcsetattr(pty.slave.get(), TCSANOW, &cooked);
    {
        host::RawMode guard(pty.slave.get());
        ASSERT_EQ(::write(pty.master.get(), "\x13", 1), 1);
        std::array<char, 4> got{};
        // One byte without a line end is enough for this read. In line mode it would block, and
        // with IXON the kernel would swallow the Ctrl-S.
        ASSERT_EQ(::read(pty.slave.get(), got.data(), got.size()), 1);
        EXPECT_EQ(got[0], '\x13');
        ASSERT_EQ(::write(pty.slave.get(), "on", 2), 2);
        pollfd readable{pty.master.get(), POLLIN, 0};
        // The five-second limit turns output stopped by the kernel into a failed test instead of a
        // read that hangs.
        ASSERT_EQ(::poll(&readable, 1, 5000), 1) << "output held by the kernel";
        // Exactly two bytes also proves that the Ctrl-S was not echoed ahead of "on".
        ASSERT_EQ(::read(pty.master.get(), got.data(), got.size()), 2);
    }
    EXPECT_TRUE(same_mode(mode_of(pty.slave), cooked)) << "the caller's flow control comes back";
}

TEST(RawMode, AFatalSignalPutsTheModeBack) {
    Pty pty;
    const termios cooked = mode_of(pty.slave);
    pid_t pid = ::fork();
    if (pid == 0) {
        host::install_fatal_handlers();
        host::RawMode guard(pty.slave.get());
        // abort runs no destructors, so the guard cannot restore the mode itself; the fatal
        // handler has to.
        std::abort();
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The handler must still let the signal end the process, so that the parent sees SIGABRT and
    // not an ordinary exit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
    EXPECT_TRUE(same_mode(mode_of(pty.slave), cooked));
}

TEST(Stream, PutsTheBlockingModeBack) {
    Channel pipes = make_channel(Kind::pipes);
    {
        host::Stream stream(pipes.door_in.get(), pipes.door_out.get());
        // O_NONBLOCK belongs to the open file description, so another process sharing the
        // descriptor sees it too. That is why the stream has to put it back.
        EXPECT_TRUE(::fcntl(pipes.door_in.get(), F_GETFL) & O_NONBLOCK);
        EXPECT_TRUE(::fcntl(pipes.door_out.get(), F_GETFL) & O_NONBLOCK);
        std::array<std::uint8_t, 4> buffer{};
        // The pipe is empty but its writer is still open, so this is would_block and not end of
        // file.
        EXPECT_EQ(stream.read_some(buffer).status, host::IoStatus::would_block);
    }
    EXPECT_FALSE(::fcntl(pipes.door_in.get(), F_GETFL) & O_NONBLOCK);
    EXPECT_FALSE(::fcntl(pipes.door_out.get(), F_GETFL) & O_NONBLOCK);
}

// Two pieces, each more than the channel holds, read as they come: every
// byte arrives once, in order, however the writes split them.
class GatheredWrite : public ::testing::TestWithParam<Kind> {};

TEST_P(GatheredWrite, SendsBothPiecesWholeAndInOrder) {
    Channel channel = make_channel(GetParam());
    std::vector<std::uint8_t> first(300'000), second(200'001);
    // The periods 251 and 241 do not divide 4096, so a lost or doubled block of that size shifts
    // the pattern: 4096 % 251 is 80, not 0.
    for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<std::uint8_t>(i % 251);
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<std::uint8_t>(i % 241);
    const int in = channel.caller_in.get();
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK); // the reader waits for bytes
    std::string got;
    // The reader must run alongside the write. Without it the channel would fill and write_all
    // would use up its ten seconds.
    std::thread reader([&] {
        std::vector<char> buffer(4096);
        ssize_t n = 0;
        while ((n = ::read(channel.caller_in.get(), buffer.data(), buffer.size())) > 0)
            got.append(buffer.data(), static_cast<std::size_t>(n));
    });
    {
        host::Stream stream(channel.door_in.get(), channel.door_out.get());
        EXPECT_EQ(stream.write_all(first, second, host::Millis(10'000)), host::WriteEnd::sent);
    }
    // The reader's loop ends at end of file, which on a socket comes only when both of the door's
    // descriptors are closed. The stream is gone by then, so it restored its flags on open
    // descriptors.
    channel.door_out = Fd();
    channel.door_in = Fd();
    reader.join();
    std::string expected(first.begin(), first.end());
    expected.append(second.begin(), second.end());
    // Compared inside EXPECT_TRUE so that a failure prints two sizes instead of half a million
    // bytes.
    EXPECT_TRUE(got == expected) << got.size() << " bytes of " << expected.size();
}

INSTANTIATE_TEST_SUITE_P(Channels, GatheredWrite,
                         ::testing::Values(Kind::stream_socket, Kind::pipes),
                         [](const auto& channel) {
                             return channel.param == Kind::pipes ? "Pipes" : "StreamSocket";
                         });

using Driver = RemoteSession;

TEST_F(Driver, TheConfiguredChannelDecidesTheBackEnd) {
    door::set_comm_driver(nullptr);
    door::use_system_comm_driver();
    door::set_comm_channel("");
    EXPECT_EQ(OrbDetectFOSSIL(), 1) << "standard input and output";
    // Rate 0 means a local session, so the open is refused although the port number is valid.
    OrbBaudRate = 0;
    OrbCommOpen(1);
    EXPECT_EQ(port_open, 0) << "a local session leaves standard I/O to the sysop";
    OrbBaudRate = 2400;
    door::set_comm_channel("/nonexistent/ttyS0");
    EXPECT_EQ(OrbDetectFOSSIL(), 0) << "a serial line the door drives";
    OrbCommOpen(1);
    EXPECT_EQ(port_open, 0) << "no such device";

    // A pseudo-terminal's slave takes the place of a serial device, as it can be opened by path
    // and accepts terminal settings.
    Pty modem;
    door::set_comm_channel(::ttyname(modem.slave.get()));
    OrbCommOpen(5);
    EXPECT_EQ(port_open, 1) << "the serial line, for a port beyond 4 too";
    EXPECT_FALSE(door::caller_channel_uses(modem.slave.get())) << "standard I/O is not in use";
    OrbCommClose();
    door::set_comm_channel("");
}

TEST_F(Driver, ACallerOnAPortBeyondFourStillGetsAChannel) {
    struct Case {
        int port;
        std::int32_t rate;
        int opens;
    };
    // A caller needs a port above 0 and a rate other than 0. So 5 and 99 at 2400 open, while 5 at
    // rate 0 and ports 0 and -1 do not.
    for (Case c : {Case{5, 2400, 1}, Case{99, 2400, 1}, Case{5, 0, 0}, Case{0, 2400, 0},
                   Case{-1, 2400, 0}}) {
        OrbBaudRate = c.rate;
        OrbCommOpen(c.port);
        EXPECT_EQ(port_open, c.opens) << c.port << " at " << c.rate;
        OrbCommClose();
    }
}

TEST_F(Driver, TheCallersTerminalIsNeverTheSysops) {
    call_in_on(Kind::pseudo_terminal);
    Pty other;
    // Opened anew by name, so the answer has to come from the terminal itself and not from the
    // descriptor number.
    Fd again(::open(::ttyname(channel.door_in.get()), O_RDWR | O_NOCTTY));
    EXPECT_TRUE(door::caller_channel_uses(again.get()));
    EXPECT_FALSE(door::caller_channel_uses(other.slave.get()));
    OrbCommClose();
    // The claim on the terminal ends with the close.
    EXPECT_FALSE(door::caller_channel_uses(again.get()));
}

TEST_F(Driver, TheCallersTerminalIsRawForTheSessionOnly) {
    // The reference comes from another new terminal, since the caller's own is opened and made raw
    // within one call. The temporary lives until the end of this statement, long enough to be
    // read.
    const termios cooked = mode_of(Pty().slave);
    call_in_on(Kind::pseudo_terminal);
    EXPECT_TRUE(raw(mode_of(channel.door_in)));
    OrbCommClose();
    EXPECT_TRUE(same_mode(mode_of(channel.door_in), cooked));
}

} // namespace
} // namespace remote_test
