// The start-up probe of the caller's character set, against terminals
// emulated by libvterm that answer as a UTF-8 or a code page 437 terminal
// does, and against lines that never answer.
#include <deque>
#include <string>

#include "callers/caller_terminal.h"
#include "door/comm/caller_key_queue.h"
#include "door/comm/caller_keys.h"
#include "door/comm/charset.h"
#include "door/comm/telnet_comm.h"
#include "door/session/application.h"
#include "door/startup/charset_probe.h"
#include "support/door_fixture.h"
#include "support/fake_comm_driver.h"
#include "support/scratch.h"

namespace callers_test {
namespace {

using namespace std::chrono_literals;

// The caller's end is a terminal: what the door sends is shown on it, and
// its replies, with whatever the caller types, come back after a round trip.
class TerminalLine final : public door::CommBackend {
  public:
    // The terminal is held by reference and must outlive every use of the line.
    TerminalLine(CallerTerminal& terminal, host::Millis round_trip)
        : terminal_(terminal), round_trip_(round_trip) {}
    void set_baud_rate(std::int32_t) override {}
    void set_data_format(int, int, int) override {}
    void set_fifo(int) override {}
    int getch() override {
        if (!key_pressed()) return 0;
        const int byte = incoming_.front().byte;
        incoming_.pop_front();
        return byte;
    }
    int putch(int byte) override {
        sent.push_back(static_cast<char>(byte));
        terminal_.receive(std::string(1, static_cast<char>(byte)));
        // Bytes reach the terminal singly, so a reply appears with the last byte of the question
        // and is due one round trip after that moment.
        for (const char c : terminal_.take_replies()) arrive(c, round_trip_);
        return byte;
    }
    int key_pressed() override {
        // Only the front byte's time is looked at, so bytes are read in the order they were
        // queued, and one that is due later holds back those behind it.
        return !incoming_.empty() && incoming_.front().at <= host::clock().since_start() ? 1 : 0;
    }
    bool carrier() override { return true; }
    void set_dtr(bool) override {}

    void type(std::string_view bytes, host::Millis after = 0ms) {
        for (const char c : bytes) arrive(c, after);
    }
    std::string sent;

  private:
    void arrive(char c, host::Millis after) {
        // Due times are counted on the host clock, the same one key_pressed compares them with, so
        // a reply becomes readable only when that clock moves on.
        incoming_.push_back({static_cast<std::uint8_t>(c), host::clock().since_start() + after});
    }
    struct Byte {
        std::uint8_t byte;
        host::Millis at;
    };
    CallerTerminal& terminal_;
    host::Millis round_trip_;
    std::deque<Byte> incoming_;
};

class Probe : public door_test::DoorSession {
  protected:
    TerminalLine& call_in_with(CallerTerminal& terminal, host::Millis round_trip = 40ms) {
        // Both members have to be set before OrbCommOpen, because the driver's lambda reads them
        // at the moment it builds the line. The line can be returned only after that call.
        terminal_ = &terminal;
        round_trip_ = round_trip;
        door::set_comm_driver(&terminal_driver);
        OrbBaudRate = 38400;
        OrbCommOpen(1);
        return *terminal_driver.line;
    }
    void TearDown() override {
        door::set_caller_charset(door::Charset::cp437);
        DoorSession::TearDown();
    }
    CallerTerminal* terminal_ = nullptr;
    host::Millis round_trip_ = 40ms;
    testing_support::FakeCommDriver<TerminalLine> terminal_driver{
        true, [this](int) { return std::make_unique<TerminalLine>(*terminal_, round_trip_); }};
};

// The BBS left a line of text and the cursor behind it.
void bbs_screen(CallerTerminal& terminal) {
    // Thirteen characters from column 1 leave the cursor in column 14 of row 3, the place where
    // the probe has to put it back.
    terminal.receive("\x1B[3;1HConnecting...");
}

TEST_F(Probe, TellsTheTerminalsApartAndLeavesNothingOnTheirScreens) {
    // A single-byte terminal moves one column for each byte, while a UTF-8 terminal moves one for
    // the whole character. The same probe therefore moves the cursor by two columns on the first
    // and by one on the second.
    const struct {
        bool utf8;
        door::Charset charset;
        const char* logged;
    } cases[] = {
        {true, door::Charset::utf8, "utf8: the probe moved 1 column"},
        {false, door::Charset::cp437, "cp437: the probe moved 2 columns"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        CallerTerminal terminal(c.utf8);
        bbs_screen(terminal);
        call_in_with(terminal);
        const host::Millis start = clock.since_start();
        EXPECT_EQ(door::settle_caller_charset(door::CharsetOption::automatic), c.logged);
        EXPECT_EQ(door::caller_charset(), c.charset);
        // Two round trips of 40ms come to 80ms, so the limit leaves room for polling but not for a
        // probe that waits out its time.
        EXPECT_LE(clock.since_start() - start, 200ms) << "two round trips, not the whole bound";
        EXPECT_EQ(terminal.row(3), "Connecting...");
        EXPECT_EQ(terminal.cursor_row(), 3);
        EXPECT_EQ(terminal.cursor_column(), 14);
        // The port is closed while the terminal still exists, since the line refers to it, and the
        // next pass opens a new line on a new terminal.
        OrbCommClose();
    }
}

TEST_F(Probe, NearTheRightEdgeStaysOnTheRow) {
    for (const bool utf8 : {true, false}) {
        CallerTerminal terminal(utf8);
        // Column 80 is the last one of the default width, where a probe that takes two columns
        // could run over into row 4. Both rows must end up blank and the cursor back in column 80.
        terminal.receive("\x1B[3;80H");
        call_in_with(terminal);
        door::settle_caller_charset(door::CharsetOption::automatic);
        EXPECT_EQ(door::caller_charset(), utf8 ? door::Charset::utf8 : door::Charset::cp437);
        EXPECT_EQ(terminal.row(3), "");
        EXPECT_EQ(terminal.row(4), "");
        EXPECT_EQ(terminal.cursor_column(), 80);
        OrbCommClose();
    }
}

// A terminal that answers nothing: a plain one, or none at all. Should the
// answers come after all, the probe character is already behind the question.
TEST_F(Probe, NoAnswerIsCodePage437WithinTheBound) {
    door_test::FakeLine& line = call_in();
    const host::Millis start = clock.since_start();
    EXPECT_EQ(door::settle_caller_charset(door::CharsetOption::automatic),
              "cp437: no answer to the probe");
    EXPECT_EQ(door::caller_charset(), door::Charset::cp437);
    EXPECT_LE(clock.since_start() - start, 1000ms);
    EXPECT_EQ(line.sent, "\x1B[6n\x1B"
                         "7\xC2\xA0\x1B[6n\x1B"
                         "8\x1B[K")
        << "the cursor and the row are put back as they were";
}

// Answers that are not well-formed reports are read to their end and
// dropped: none of their bytes reaches the menu, and the caller's next key
// does.
TEST_F(Probe, AMalformedAnswerIsDroppedWhole) {
    const struct {
        const char* name;
        std::string answer;
    } cases[] = {
        {"row beyond an int", "\x1B[99999999999;1R"},
        {"column beyond an int", "\x1B[1;99999999999R"},
        {"no column", "\x1B[12;R"},
        {"no row", "\x1B[;40R"},
        {"zeros", "\x1B[0;0R"},
        {"three numbers", "\x1B[1;2;3R"},
        {"private", "\x1B[?12;40R"},
        {"longer than any key", "\x1B[" + std::string(100, '7') + ";1R"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        door_test::FakeLine& line = call_in();
        line.keys.push({0x1B, 0ms, "\x1B[6n"});
        for (const char byte : c.answer.substr(1) + "v")
            line.keys.push({static_cast<std::uint8_t>(byte)});
        EXPECT_EQ(door::settle_caller_charset(door::CharsetOption::automatic),
                  "cp437: a malformed answer to the probe");
        EXPECT_EQ(OrbGetch(), 'v');
        EXPECT_FALSE(door::caller_key_waiting());
        OrbCommClose();
    }
}

// A terminal slower than the probe's wait: its answers are still taken when
// they come, never as keys, and a UTF-8 terminal's switch the character set
// then, which the session log notes.
TEST_F(Probe, LateAnswersAreTakenWhenTheyCome) {
    const struct {
        const char* name;
        bool utf8;
        host::Millis round_trip;
        const char* logged;
    } cases[] = {
        {"utf8, both answers late", true, 1500ms, "cp437: no answer to the probe"},
        {"utf8, second answer late", true, 600ms, "cp437: no second answer to the probe"},
        {"cp437, both answers late", false, 1500ms, "cp437: no answer to the probe"},
        {"cp437, second answer late", false, 600ms, "cp437: no second answer to the probe"},
    };
    testing_support::ScratchDirectory scratch;
    testing_support::WorkingDirectory in_scratch(scratch.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scratch.clear();
        CallerTerminal terminal(c.utf8);
        bbs_screen(terminal);
        TerminalLine& line = call_in_with(terminal, c.round_trip);
        EXPECT_EQ(door::settle_caller_charset(door::CharsetOption::automatic), c.logged);
        EXPECT_EQ(door::caller_charset(), door::Charset::cp437);
        line.type("v", 3000ms);
        EXPECT_EQ(OrbGetch(), 'v') << "the answers never surface as keys";
        EXPECT_EQ(terminal.row(3), "Connecting...");
        EXPECT_EQ(terminal.cursor_column(), 14);
        EXPECT_EQ(door::caller_charset(), c.utf8 ? door::Charset::utf8 : door::Charset::cp437);
        const std::string log = scratch.read(std::string(door::session_log_name));
        EXPECT_EQ(log.find("charset utf8: a late answer to the probe moved 1 column") !=
                      std::string::npos,
                  c.utf8)
            << log;
        OrbCommClose();
    }
}

// After the probe, a cursor-position report that nobody awaits is still
// never a key; xterm's modified F3, which looks like one on row 1, is.
TEST_F(Probe, AReportNobodyAwaitsIsNoKey) {
    const struct {
        std::string typed;
        std::vector<int> keys;
    } cases[] = {
        {"\x1B[12;40Rv", {'v'}},
        {"\x1B[99999999999;1Rv", {'v'}},
        {"\x1B[" + std::string(100, '9') + ";1Rv", {'v'}},
        {"\x1B[1;2R", {door::caller_key(host::key::f1 + 2)}},
        {"\x1B[1;5Rv", {door::caller_key(host::key::f1 + 2), 'v'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        door_test::FakeLine& line = call_in();
        EXPECT_EQ(door::settle_caller_charset(door::CharsetOption::cp437), "cp437 by --charset");
        for (const char byte : c.typed) line.keys.push({static_cast<std::uint8_t>(byte)});
        for (const int key : c.keys) EXPECT_EQ(OrbGetch(), key);
        EXPECT_FALSE(door::caller_key_waiting());
        OrbCommClose();
    }
}

// Where the door speaks telnet, the client's first answer to its offers
// gives the round trip, and a terminal that does not answer the probe is
// given up on after a few of them, within bounds.
TEST_F(Probe, WithTelnetTheWaitFollowsTheRoundTrip) {
    const struct {
        const char* name;
        bool telnet;
        std::optional<host::Millis> round_trip;
        host::Millis wait;
    } cases[] = {
        {"no telnet", false, std::nullopt, 1000ms},
        {"telnet, no answer to its offers", true, std::nullopt, 250ms},
        {"telnet, a short round trip", true, 10ms, 100ms},
        {"telnet, a round trip of 50 ms", true, 50ms, 180ms},
        {"telnet, a long round trip", true, 200ms, 250ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<door::LineCodec> codec;
        if (c.telnet) {
            codec = door::make_telnet_codec();
            std::vector<std::uint8_t> data, wire;
            codec->start(wire);
            codec->encode({}, wire);
            if (c.round_trip) {
                clock.advance(*c.round_trip);
                const std::vector<std::uint8_t> answer{0xFF, 0xFD, 0x01}; // IAC DO ECHO
                codec->decode(answer, data, wire);
            }
        }
        call_in();
        const host::Millis start = clock.since_start();
        EXPECT_EQ(door::settle_caller_charset(door::CharsetOption::automatic),
                  "cp437: no answer to the probe");
        EXPECT_EQ(clock.since_start() - start, c.wait);
        OrbCommClose();
    }
}

TEST_F(Probe, KeysTypedMeanwhileWaitInTheirOrder) {
    CallerTerminal terminal(true);
    TerminalLine& line = call_in_with(terminal);
    line.type("v\xC3\xA9\x1B[A", 10ms); // before the first answer
    line.type("\x1B[Dq", 60ms);         // between the answers
    EXPECT_EQ(door::settle_caller_charset(door::CharsetOption::automatic),
              "utf8: the probe moved 1 column");
    // The é comes out as 0x82, its code page 437 byte, although it was typed before the charset
    // was known. The cursor keys begin with ESC [ just as the terminal's position reports do, yet
    // they are kept as keys.
    for (const int key : {int{'v'}, 0x82, door::caller_keys::up, door::caller_keys::left, int{'q'}})
        EXPECT_EQ(OrbGetch(), key);
}

TEST_F(Probe, IsNotRunWhenTheChoiceIsMade) {
    door_test::FakeLine& line = call_in();
    EXPECT_EQ(door::settle_caller_charset(door::CharsetOption::utf8), "utf8 by --charset");
    EXPECT_EQ(door::caller_charset(), door::Charset::utf8);
    EXPECT_EQ(door::settle_caller_charset(door::CharsetOption::cp437), "cp437 by --charset");
    // With ANSI off even the automatic choice asks nothing. The check on the sent text below
    // covers all three calls.
    OrbAnsiColor = 0;
    EXPECT_EQ(door::settle_caller_charset(door::CharsetOption::automatic), "cp437: no ANSI");
    EXPECT_EQ(line.sent, "");
}

} // namespace
} // namespace callers_test
