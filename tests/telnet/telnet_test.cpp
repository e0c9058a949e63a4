// Telnet between a socket and the door, in-process: the answers to a
// client's offers, commands and subnegotiations stripped however the input
// is split, 0xFF both ways, one Enter per line end, raw bytes with telnet
// off, and the package's socket left as it came.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "door/comm/telnet_comm.h"
#include "door/session/wait.h"
#include "host/fdkind.h"
#include "remote/remote_fixture.h"
#include "support/fake_comm_driver.h"
#include "support/telnet_bytes.h"

namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;
using door_test::CaseName;
using remote_test::Kind;

using namespace telnet;
using testing_support::PrintTo;

using Bytes = std::vector<std::uint8_t>;

// Tests the telnet layer at two levels. The codec tests feed bytes straight into a fresh codec and
// look at the two streams that come out, data for the door and answers for the wire. The
// SocketLine tests open a line over a socket through the comm operations, so that buffering, key
// reading and closing take part as well. A codec remembers option states and half-received
// commands between calls, so a test that splits its input must keep using the same one.
Bytes bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Copies by range and not as a C string, so NUL bytes survive into the comparison.
std::string text(const Bytes& b) {
    return {b.begin(), b.end()};
}

struct Decoded {
    std::string data;
    std::string answer;
};

// The output vectors are new on each call, so the result holds what this piece alone produced,
// while the codec carries its state on to the next piece.
Decoded decode(door::LineCodec& codec, std::string_view received) {
    Bytes data, wire;
    const Bytes in = bytes(received);
    codec.decode(in, data, wire);
    return {text(data), text(wire)};
}

struct OfferCase {
    const char* name;
    std::string received;
    std::string answer;
};

class Offers : public ::testing::TestWithParam<OfferCase> {};

// Each case gets a new codec on which start was not called, so no option has been offered or
// agreed when the bytes arrive. The data must stay empty: no byte of an offer may reach the door
// as a key.
TEST_P(Offers, AreAnsweredAsADoorShould) {
    auto codec = door::make_telnet_codec();
    const Decoded got = decode(*codec, GetParam().received);
    EXPECT_EQ(got.answer, GetParam().answer);
    EXPECT_EQ(got.data, "");
}

// DO is answered with WILL or WONT, and WILL with DO or DONT. Echo is accepted in one direction
// only: the door agrees to echo, but a client that offers to is told DONT. A request that changes
// nothing gets no answer, which keeps two ends from answering each other for ever.
INSTANTIATE_TEST_SUITE_P(
    Telnet, Offers,
    ::testing::Values(
        OfferCase{"DoBinary", command(do_, binary), command(will, binary)},
        OfferCase{"DoSuppressGoAhead", command(do_, sga), command(will, sga)},
        OfferCase{"WillBinary", command(will, binary), command(do_, binary)},
        OfferCase{"WillSuppressGoAhead", command(will, sga), command(do_, sga)},
        OfferCase{"DoEcho", command(do_, echo), command(will, echo)},
        OfferCase{"ClientMustNotEcho", command(will, echo), command(dont, echo)},
        OfferCase{"DoTerminalTypeRefused", command(do_, ttype), command(wont, ttype)},
        OfferCase{"WillWindowSizeRefused", command(will, naws), command(dont, naws)},
        OfferCase{"DoLinemodeRefused", command(do_, linemode), command(wont, linemode)},
        OfferCase{"DontWhatIsOffNeedsNoAnswer", command(dont, binary), ""},
        OfferCase{"WontWhatIsOffNeedsNoAnswer", command(wont, naws), ""},
        OfferCase{"AnOfferRepeatedIsAnsweredOnce", command(do_, binary) + command(do_, binary),
                  command(will, binary)}),
    CaseName());

TEST(TelnetCodec, OffersEchoAndSuppressGoAheadAndTakesTheirAcknowledgement) {
    auto codec = door::make_telnet_codec();
    Bytes wire;
    codec->start(wire);
    EXPECT_EQ(text(wire), command(will, echo) + command(will, sga));
    EXPECT_EQ(decode(*codec, command(do_, echo) + command(do_, sga)).answer, "")
        << "an acknowledgement is never answered";
    // Echo is on by now, so DONT is a real change and must be confirmed with WONT, unlike the
    // acknowledgements before it.
    EXPECT_EQ(decode(*codec, command(dont, echo)).answer, command(wont, echo));
}

// Data with a command, two subnegotiations (one with an escaped 0xFF in
// it), an escaped 0xFF, a command the door ignores and an unknown offer.
const std::string mixed =
    "ab" + std::string{iac, nop} + "c" + std::string{iac, sb, ttype, 1, iac, se} + "d" +
    std::string{iac, sb, naws, 0, 80, 0, iac, iac, iac, se} + "e" + std::string{iac, iac} + "f" +
    std::string{iac, ayt} + "g" + command(will, 99) + "h";
// The literal is in two parts because a hex escape would take the 'f' after it as a further digit.
const std::string mixed_data = "abcde\xFF"
                               "fgh";

TEST(TelnetCodec, StripsCommandsAndSubnegotiationsAtEverySplit) {
    // Both ends are included, so one of the pieces is empty in the first and last rounds. The
    // split falls inside every command, between the two bytes of an escaped 0xFF and within both
    // subnegotiations.
    for (std::size_t split = 0; split <= mixed.size(); ++split) {
        auto codec = door::make_telnet_codec();
        const Decoded first = decode(*codec, mixed.substr(0, split));
        const Decoded second = decode(*codec, mixed.substr(split));
        EXPECT_EQ(first.data + second.data, mixed_data) << "split after " << split;
        EXPECT_EQ(first.answer + second.answer, command(dont, 99)) << "split after " << split;
    }
    auto codec = door::make_telnet_codec();
    std::string data;
    // Here the codec has to resume after every single byte, which one split per run cannot show.
    for (char c : mixed) data += decode(*codec, std::string(1, c)).data;
    EXPECT_EQ(data, mixed_data) << "one byte at a time";
}

// A subnegotiation is dropped; one that does not end is over after its
// bound in bytes or in time, and the caller is heard again.
TEST(TelnetCodec, ASubnegotiationEndsAtItsBound) {
    struct Piece {
        host::Millis at;
        std::string bytes;
    };
    // No IAC SE follows, so only a bound or another command can end it.
    const std::string unended = std::string{iac, sb, ttype, 0} + "abcdef";
    // The option byte and the x's make beyond + 1 bytes. The first subnegotiation_limit of them
    // are dropped and the rest come through as data; the late IAC SE is then stripped as a command
    // of its own.
    const std::size_t beyond = 2000; // bytes of a subnegotiation that ends late
    // The second case shows where the time is counted from: "w" at 500 ms is still swallowed, yet
    // "v", also 500 ms after the byte before it, is heard. The time therefore runs from the start
    // of the subnegotiation and is not renewed by each byte.
    const struct {
        const char* name;
        std::vector<Piece> pieces;
        std::string data;
    } cases[] = {
        {"unended, then a key after the time", {{0ms, "a" + unended}, {1000ms, "v"}}, "av"},
        {"unended, keys within the time are its own",
         {{0ms, unended}, {500ms, "w"}, {1000ms, "v"}},
         "v"},
        {"longer than the byte bound",
         {{0ms, "a" + std::string{iac, sb, ttype} + std::string(beyond, 'x') +
                    std::string{iac, se} + "b"}},
         "a" + std::string(beyond + 1 - door::subnegotiation_limit, 'x') + "b"},
        {"another command ends it", {{0ms, std::string{iac, sb, ttype, 'x', iac, nop} + "b"}}, "b"},
        {"compression is never started",
         {{0ms, std::string{iac, sb, 86, iac, se} + "abc"}, {10ms, "def"}},
         "abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::FakeClock clock;
        host::set_clock(&clock);
        auto codec = door::make_telnet_codec();
        std::string data;
        for (const Piece& piece : c.pieces) {
            // Piece times count from the start of the case, so the clock moves by the difference
            // only.
            clock.advance(piece.at - clock.since_start());
            data += decode(*codec, piece.bytes).data;
        }
        EXPECT_EQ(data, c.data);
        // The installed pointer must not outlive this round's clock. The check above is an EXPECT,
        // so a failing case still gets here.
        host::set_clock(nullptr);
    }
}

TEST(TelnetCodec, DoublesEvery0xFFItSends) {
    struct Case {
        std::string data, wire;
    };
    // Only 0xFF is doubled: line ends, NUL and the neighbouring codes 0xFE and 0xFD pass as they
    // are. The s suffix keeps the text after the NUL, where a plain literal would be cut short.
    for (const Case& c : {Case{"", ""}, Case{"\xFF", "\xFF\xFF"},
                          Case{"a\xFF\xFF"
                               "b",
                               "a\xFF\xFF\xFF\xFF"
                               "b"},
                          Case{"\r\n\r\0x"s, "\r\n\r\0x"s}, Case{"\xFE\xFD", "\xFE\xFD"}}) {
        auto codec = door::make_telnet_codec();
        Bytes wire;
        codec->encode(bytes(c.data), wire);
        EXPECT_EQ(text(wire), c.wire);
    }
}

// ---- On a socket, through the comm operations ----------------------------

class SocketLine : public remote_test::RemoteSession {
  protected:
    // The channel and telnet_ are set before OrbCommOpen because the driver's function reads them
    // to build the line. A failed ASSERT leaves only this helper, not the test that called it.
    void call_in(bool telnet = true, bool non_blocking = false) {
        channel = remote_test::make_channel(Kind::stream_socket);
        const int fd = channel.door_in.get();
        // The other flags are kept and O_NONBLOCK is set or cleared explicitly, so the mode to be
        // found again at the end is known.
        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, non_blocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
        telnet_ = telnet;
        door::set_comm_driver(&driver_);
        OrbBaudRate = 38400;
        OrbCommOpen(1);
        ASSERT_EQ(port_open, 1);
    }

    bool telnet_ = true;
    // Capturing this, not copies, lets a later call_in put in another channel or setting.
    testing_support::FakeCommDriver<> driver_{
        true, [this](int) { return door::open_socket_line(channel.door_in.get(), telnet_); }};
};

struct EnterCase {
    const char* name;
    std::string typed;
    std::string keys;
};

class EnterThroughTelnet : public SocketLine, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterThroughTelnet, IsOneKeyAtEverySplit) {
    const EnterCase& c = GetParam();
    call_in();
    expect_keys_at_every_split(c.typed, c.keys);
}

// CR NUL and CR LF both give a single '\r'. In the third case a command stands between CR and NUL,
// so the CR must be remembered across it or the NUL would turn up as a second key.
INSTANTIATE_TEST_SUITE_P(
    Telnet, EnterThroughTelnet,
    ::testing::Values(EnterCase{"CrNul", "ab\r\0cd\r\0"s, "ab\rcd\r"},
                      EnterCase{"CrLf", "ab\r\ncd\r\n", "ab\rcd\r"},
                      EnterCase{"CommandBetweenCrAndNul", "ab\r" + std::string{iac, nop} + "\0"s,
                                "ab\r"},
                      EnterCase{"EscapedFF", "x" + std::string{iac, iac} + "y", "x\xFFy"}),
    CaseName());

TEST_F(SocketLine, OffersGoOutFirstAndAnswersGoOutAtOnce) {
    call_in();
    OrbPuts("Hi\xFF");
    door::before_wait();
    EXPECT_EQ(received(), command(will, echo) + command(will, sga) + "Hi\xFF\xFF");

    OrbPuts("held");
    type(command(do_, binary));
    // Only an offer has arrived, so there is no key to report, but looking for one reads the offer
    // and sends the answer. before_wait is deliberately not called here.
    EXPECT_EQ(OrbCommKeyPressed(), 0);
    EXPECT_EQ(received(), "held" + command(will, binary))
        << "the answer follows what was written before it, without waiting";
}

TEST_F(SocketLine, WithoutTelnetBytesPassUnchanged) {
    call_in(false);
    door::before_wait();
    EXPECT_EQ(received(), "") << "no offers";
    // The same bytes would be stripped or halved with telnet on; here every one of them is a key.
    const std::string typed = "a" + command(do_, binary) + std::string{iac, iac};
    type(typed);
    EXPECT_EQ(drain_keys(), typed);
    OrbPuts("\xFF");
    door::before_wait();
    EXPECT_EQ(received(), "\xFF");
}

TEST_F(SocketLine, ThePackagesSocketIsLeftOpenInTheModeItCameIn) {
    struct Case {
        const char* name;
        bool non_blocking;
        bool lower_dtr;
    };
    for (const Case& c :
         {Case{"blocking, closed", false, false}, Case{"non-blocking, closed", true, false},
          Case{"blocking, DTR lowered", false, true},
          Case{"non-blocking, DTR lowered", true, true}}) {
        SCOPED_TRACE(c.name);
        call_in(true, c.non_blocking);
        const int fd = channel.door_in.get();
        if (c.lower_dtr) {
            OrbCommSetDTR(0);
            EXPECT_EQ(OrbCommIsCarrier(), 0);
            std::array<char, 64> buffer{};
            ssize_t n = 0;
            // Reads past the offers still waiting in the socket. Zero means the end of the stream
            // and -1 an error, so the check below tells them apart.
            while ((n = ::read(channel.caller_in.get(), buffer.data(), buffer.size())) > 0) {
            }
            EXPECT_EQ(n, 0) << "the caller sees the end";
        }
        OrbCommClose();
        // The channel still owns the descriptor, so closing the line, even after DTR was lowered,
        // must leave it open.
        EXPECT_EQ(host::fd_kind(fd), host::FdKind::socket) << "still open";
        EXPECT_EQ((::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0, c.non_blocking);
    }
}

// A TCP caller's small writes go out at once, not behind the client's
// delayed acknowledgement; a Unix socket is left as it came.
TEST(TcpCaller, WritesWithoutDelay) {
    const host::Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(listener.get(), 1), 0);
    // The port was left at zero for the kernel to pick; this reads the chosen one back for connect
    // to use.
    ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
    const host::Fd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The backlog completes the connection before accept is called, so one thread can play both
    // ends.
    ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
    const host::Fd door_end(::accept(listener.get(), nullptr, nullptr));
    ASSERT_TRUE(door_end);

    auto no_delay = [](int fd) {
        int on = 0;
        socklen_t length = sizeof on;
        ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &length);
        return on != 0;
    };
    // Shows that the option starts out off, so finding it on below is the work of
    // open_socket_line.
    EXPECT_FALSE(no_delay(door_end.get()));
    const auto line = door::open_socket_line(door_end.get(), true);
    EXPECT_TRUE(no_delay(door_end.get()));

    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const host::Fd unix_end(pair[0]), other(pair[1]);
    // TCP_NODELAY does not apply to a Unix socket, and opening a line on one must succeed all the
    // same.
    EXPECT_NE(door::open_socket_line(unix_end.get(), false), nullptr);
}

} // namespace
