// The caller on standard I/O, in-process: output held back until the door
// waits, carrier loss however the caller goes, lowering DTR, the transmit
// budget against a caller who stops reading, and the watchdogs' texts.
#include <csignal>
#include <string>

#include "door/session/wait.h"
#include "remote_fixture.h"

namespace remote_test {
namespace {

using namespace std::chrono_literals;
using door_test::CaseName;
using testing_support::PrintTo;

using StdioLine = RemoteSession;

// A screen's worth of lines, as the door sends them: LF goes out as LF CR.
std::string screen_text(int lines) {
    std::string text;
    // Numbering each line makes a lost, repeated or reordered line show up in the comparison,
    // which identical lines would hide.
    for (int i = 0; i < lines; ++i)
        text += "\x1B[1;33mLine " + std::to_string(i) + " of the screen\n";
    return text;
}

// Adds the CR behind each LF, so "a\nb" becomes "a\n\rb" and the result can be compared with the
// channel byte for byte.
std::string as_sent(std::string text) {
    std::string out;
    for (char c : text) {
        out.push_back(c);
        if (c == '\n') out.push_back('\r');
    }
    return out;
}

TEST_F(StdioLine, HoldsOutputBackUntilTheDoorWaits) {
    call_in_on(Kind::packet_socket);
    const std::string text = screen_text(23);
    OrbPuts(text.c_str());
    EXPECT_EQ(received(), "") << "nothing is written while the door is still busy";

    // This is the point at which the door would start waiting for a key, so what is held has to
    // leave here or the caller would face an unfinished screen.
    door::before_wait();
    std::vector<std::string> sent = writes();
    // An assertion rather than an expectation, because sent[0] on the next line needs an element
    // to exist.
    ASSERT_EQ(sent.size(), 1u) << "one write for the whole screen";
    EXPECT_EQ(sent[0], as_sent(text));
}

// What is held and the block that fills the buffer go out together, in
// order, as one write; nothing is kept back for later.
TEST_F(StdioLine, AFullBufferGoesOutWithoutWaiting) {
    call_in_on(Kind::packet_socket);
    OrbPuts("held ");
    // Longer than the whole buffer by 100 bytes, so it cannot be held whatever is already there.
    // The five bytes of "held " must still come first.
    const std::string text(door::output_buffer_size + 100, 'x');
    OrbPuts(text.c_str());
    std::vector<std::string> sent = writes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "held " + text);

    OrbPuts("rest");
    OrbCommClose(); // what is held goes with the close
    sent = writes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "rest");
}

// One way for the caller to go: the kind of channel, which of the caller's ends close, and which
// door operation has to find out.
struct Departure {
    const char* name;
    Kind kind;
    enum { all_ends, input_end, output_end } closes;
    bool noticed_by_writing; // else by looking for a key
};

class CallerGoes : public RemoteSession, public ::testing::WithParamInterface<Departure> {};

TEST_P(CallerGoes, CarrierIsLost) {
    const Departure& d = GetParam();
    call_in_on(d.kind);
    EXPECT_EQ(OrbCommIsCarrier(), 1);
    if (d.closes == Departure::all_ends) hang_up_caller();
    // Closing one end alone leaves the other direction working, so the door must treat end of file
    // on its input as a lost carrier even though its output still has a reader.
    if (d.closes == Departure::input_end) channel.caller_out.reset();
    if (d.closes == Departure::output_end) channel.caller_in.reset();

    // Nothing tells the door of the loss by itself. Either a flush fails or a look for a key finds
    // it, and each path must be enough alone.
    if (d.noticed_by_writing) {
        OrbPuts("Anyone there?\n");
        door::before_wait();
    } else {
        EXPECT_EQ(OrbCommKeyPressed(), 0);
    }
    EXPECT_EQ(OrbCommIsCarrier(), 0);
    // With the carrier gone, waiting for a key has to end the process normally with code 0 instead
    // of blocking on a caller who cannot type.
    EXPECT_EQ(exit_code([] { OrbGetch(); }), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, CallerGoes,
    ::testing::Values(
        Departure{"SocketClosedSeenAsEndOfFile", Kind::stream_socket, Departure::all_ends, false},
        Departure{"SocketClosedSeenOnWrite", Kind::stream_socket, Departure::all_ends, true},
        Departure{"PipeInputAtEndOfFile", Kind::pipes, Departure::input_end, false},
        Departure{"PipeOutputReaderGonePoll", Kind::pipes, Departure::output_end, false},
        Departure{"PipeOutputReaderGoneEpipe", Kind::pipes, Departure::output_end, true},
        Departure{"TerminalHungUp", Kind::pseudo_terminal, Departure::all_ends, false}),
    CaseName());

class LoweringDtr : public RemoteSession, public ::testing::WithParamInterface<Kind> {};

// The order matters: the held text must be flushed before the close, so the caller reads "Goodbye"
// first and end of file after it.
TEST_P(LoweringDtr, SendsWhatIsHeldThenEndsTheConnection) {
    call_in_on(GetParam());
    OrbPuts("Goodbye\n");
    OrbCommSetDTR(0);
    EXPECT_EQ(OrbCommIsCarrier(), 0);
    EXPECT_EQ(received(), "Goodbye\n\r");
    std::array<char, 16> buffer{};
    EXPECT_EQ(::read(channel.caller_in.get(), buffer.data(), buffer.size()), 0) << "end of file";
    // Pipes have a separate input to close. Writing to a pipe without a reader gives EPIPE only
    // while SIGPIPE is not left at its default action, which would kill the test process.
    if (GetParam() == Kind::pipes) {
        EXPECT_EQ(::write(channel.caller_out.get(), "x", 1), -1)
            << "the door's input is closed too";
        EXPECT_EQ(errno, EPIPE);
    }
    OrbCommSetDTR(1);
    EXPECT_EQ(OrbCommIsCarrier(), 0) << "a closed connection stays closed";
}

INSTANTIATE_TEST_SUITE_P(Channels, LoweringDtr, ::testing::Values(Kind::stream_socket, Kind::pipes),
                         [](const ::testing::TestParamInfo<Kind>& c) {
                             return std::string(c.param == Kind::pipes ? "Pipes" : "Socket");
                         });

struct Stall {
    const char* name;
    Kind kind;
    bool hang_up_signal;
};

class StalledCaller : public RemoteSession, public ::testing::WithParamInterface<Stall> {};

// The caller never reads: the output fills the channel and then waits.
TEST_P(StalledCaller, ReadsAsALostCarrier) {
    const Stall& s = GetParam();
    call_in_on(s.kind);
    // A pipe of one 4096-byte page fills early, so the stall comes near the start of the output.
    if (s.kind == Kind::pipes) ::fcntl(channel.door_out.get(), F_SETPIPE_SZ, 4096);
    // The signal is handled before raise returns, so the hang-up is already known when the first
    // byte is put.
    if (s.hang_up_signal) std::raise(SIGHUP);
    const host::Millis start = clock.since_start();
    // Two MiB, 2097152 bytes, is meant to exceed what the channel and the door's buffer take
    // together, so that some write must wait.
    for (int i = 0; i < 2 * 1024 * 1024; ++i) OrbCommPutch('x');
    door::before_wait();

    const host::Millis waited = clock.since_start() - start;
    if (s.hang_up_signal) {
        EXPECT_EQ(waited, 0ms) << "a hang-up does not wait for the budget";
    } else {
        EXPECT_GE(waited, door::transmit_budget);
        // The upper bound shows that the budget is spent once for the whole stall. Waiting afresh
        // for each further buffer would add up far beyond it.
        EXPECT_LT(waited, door::transmit_budget + 1s);
    }
    EXPECT_EQ(OrbCommIsCarrier(), 0);
    EXPECT_EQ(exit_code([] { OrbGetch(); }), 0);
}

INSTANTIATE_TEST_SUITE_P(Channels, StalledCaller,
                         ::testing::Values(Stall{"Pipe", Kind::pipes, false},
                                           Stall{"Socket", Kind::stream_socket, false},
                                           Stall{"HangUpSignalWhileStalled", Kind::pipes, true}),
                         CaseName());

// With 60 minutes left it is the silent keyboard that ends the wait; with 0 the session's time is
// already used up.
struct Expiry {
    const char* name;
    int minutes_left;
    const char* text;
};

class WatchdogText : public RemoteSession, public ::testing::WithParamInterface<Expiry> {};

TEST_P(WatchdogText, ReachesTheCallerBeforeTheEnd) {
    call_in_on(Kind::stream_socket);
    OrbMinutesLeft = static_cast<std::int16_t>(GetParam().minutes_left);
    // Nobody types, so the wait for a key can end only through a watchdog, and that is a normal
    // exit with code 0.
    EXPECT_EQ(exit_code([] { OrbGetch(); }), 0);
    std::array<char, 16> yellow{};
    ibmtoansi(14, yellow.data());
    // The whole output is compared: colour, line end, text, line end. A second message or a
    // missing final flush would fail here.
    EXPECT_EQ(received(), std::string(yellow.data()) + "\n\r" + GetParam().text + "\n\r");
}

INSTANTIATE_TEST_SUITE_P(Watchdogs, WatchdogText,
                         ::testing::Values(Expiry{"Idle", 60, "Keyboard input time has expired!"},
                                           Expiry{"TimeUsedUp", 0,
                                                  "Sorry, your time has expired!"}),
                         CaseName());

TEST_F(StdioLine, PausesAreSkippedOnceTheCallerIsGone) {
    call_in_on(Kind::stream_socket);
    door::pause(1000ms);
    EXPECT_EQ(clock.since_start(), 1000ms);
    hang_up_caller();
    // Looking for a key is what makes the door notice the hang-up; the pause after it depends on
    // the carrier already being known as lost.
    OrbCommKeyPressed();
    door::pause(1000ms);
    // Still 1000 ms and not 2000: the second pause added nothing to the fixture's clock.
    EXPECT_EQ(clock.since_start(), 1000ms);
}

} // namespace
} // namespace remote_test
