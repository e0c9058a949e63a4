// Modem command strings, hang-up and the ANSI and RIPscrip queries against
// a scripted line: replies arrive at given times, the modem drops carrier
// as told, and every byte sent is stamped with the fake clock's time.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "door/comm/backend.h"
#include "door/comm/comm.h"
#include "door/orb.h"
#include "host/clock.h"
#include "host/signals.h"
#include "support/door_state.h"
#include "support/fake_comm_driver.h"
#include "tasker/slice.h"

namespace {

using namespace std::chrono_literals;
using host::Millis;

// One stamped event: a byte on the line, or the DTR level as 1 or 0, so both kinds fit in a
// Timeline and compare with ==.
struct Stamped {
    int value;
    Millis at;
    bool operator==(const Stamped&) const = default;
};
void PrintTo(const Stamped& s, std::ostream* os) {
    *os << "{" << s.value << " at " << s.at.count() << "ms}";
}
using Timeline = std::vector<Stamped>;

// Holds no thread or timer: what has arrived and whether carrier is up are worked out from the
// fake clock at each call, so time passes only when the clock is advanced.
class ScriptedLine final : public door::CommBackend {
  public:
    void set_baud_rate(std::int32_t) override {}
    void set_data_format(int, int, int) override {}
    void set_fifo(int) override {}
    // Takes the front byte without looking at its time. The queue must not be empty, so
    // key_pressed() has to come first.
    int getch() override {
        const int byte = incoming.front().value;
        incoming.pop_front();
        return byte;
    }
    int putch(int byte) override {
        sent.push_back({byte, now()});
        // Any CR sent counts as the end of a command. Carrier is gone at that same instant, before
        // the pause that follows the byte.
        if (drops_on_command_end && byte == '\r') carrier_lost_at = now();
        return byte;
    }
    int key_pressed() override { return !incoming.empty() && incoming.front().at <= now(); }
    // The moment of loss already counts as lost: with carrier_lost_at at 2s, a look at 1999ms
    // finds carrier and one at 2s does not.
    bool carrier() override { return !carrier_lost_at || now() < *carrier_lost_at; }
    void set_dtr(bool raise) override {
        dtr.push_back({raise, now()});
        // A loss already set is kept, so lowering DTR again cannot put it off.
        if (!raise && drops_after_dtr_low && !carrier_lost_at)
            carrier_lost_at = now() + *drops_after_dtr_low;
    }

    // Bytes the caller's terminal sends, the first at a time, 10 ms apart.
    void types(std::string_view bytes, Millis first) {
        // Read as unsigned char so that bytes above 0x7F stay positive in Stamped::value.
        for (unsigned char byte : bytes) {
            incoming.push_back({byte, first});
            first += 10ms;
        }
    }
    std::string sent_text() const {
        std::string text;
        for (const Stamped& s : sent) text.push_back(static_cast<char>(s.value));
        return text;
    }

    // Must be queued in order of arrival: key_pressed() looks at the front alone, so a late byte
    // there holds back earlier ones behind it.
    std::deque<Stamped> incoming;
    Timeline sent;
    Timeline dtr;
    std::optional<Millis> carrier_lost_at;
    std::optional<Millis> drops_after_dtr_low;
    bool drops_on_command_end = false;

  private:
    static Millis now() { return host::clock().since_start(); }
};

using ScriptedDriver = testing_support::FakeCommDriver<ScriptedLine>;

class Modem : public ::testing::Test {
    testing_support::SavedDoorState saved_state_; // first, so it goes after TearDown

  protected:
    void SetUp() override {
        host::set_clock(&clock);
        door::set_comm_driver(&driver);
        // From here an end of the program reaches the test as a ProgramEnded exception, which the
        // carrier loss test catches for its exit code.
        testing_support::end_by_throwing();
        tasker_type = 0; // the waits must not rest on a time-slice release
        OrbFOSSIL = 0;
    }
    void TearDown() override { OrbCommClose(); }

    // Closes the port before opening it again, so a test can call this once per table row. The
    // rows rely on getting a line with nothing sent yet.
    ScriptedLine& call_in(std::int32_t rate) {
        OrbCommClose();
        OrbBaudRate = rate;
        OrbCommOpen(1);
        return *driver.line;
    }
    Millis since(Millis start) { return clock.since_start() - start; }
    // What the door's next reads get, once everything typed has arrived.
    std::string left_in_input() {
        // Far enough to pass the last stamp of every scripted reply. It moves the clock, so
        // elapsed time has to be checked before this is called.
        clock.advance(10s);
        std::string left;
        while (OrbCommKeyPressed()) left.push_back(static_cast<char>(OrbCommGetch()));
        return left;
    }

    host::FakeClock clock;
    ScriptedDriver driver;
};

TEST_F(Modem, LocalSessionAnswersAtOnceWithoutTheLine) {
    ScriptedLine& line = call_in(2400);
    line.types("r", 0ms);
    // Rate 0 makes the session local although the port is open. The byte queued above must still
    // be there at the end, and the clock must not have moved.
    OrbBaudRate = 0;
    EXPECT_EQ(OrbDetectANSI(), 1);
    EXPECT_EQ(OrbDetectRIPScrip(), 0);
    OrbCommModemString("ATZ^M~");
    OrbHangUp();
    EXPECT_TRUE(line.sent.empty());
    EXPECT_TRUE(line.dtr.empty());
    EXPECT_EQ(line.incoming.size(), 1u);
    EXPECT_EQ(clock.since_start(), 0ms);
}

// Each byte is followed by 50ms and each ~ takes 500ms, so ATZ^M~ takes 4 * 50 + 500 = 700ms. A ^
// at the very end sends nothing but still costs 50ms. ^ takes 0x40 off the next character without
// folding case: ^M gives 0x0D, ^a gives 0x61 - 0x40 = 0x21.
TEST_F(Modem, CommandStringBytesAndPauses) {
    struct Case {
        const char* command;
        Timeline sent;
        Millis takes;
    };
    for (const Case& c : {
             Case{"ATZ^M~", {{'A', 0ms}, {'T', 50ms}, {'Z', 100ms}, {0x0D, 150ms}}, 700ms},
             Case{"AT^", {{'A', 0ms}, {'T', 50ms}}, 150ms},
             Case{"^", {}, 50ms},
             Case{"~", {}, 500ms},
             Case{"", {}, 0ms},
             Case{"^[^@^a", {{0x1B, 0ms}, {0x00, 50ms}, {0x21, 100ms}}, 150ms},
             Case{"~~~+++~~~ATH0^M",
                  {{'+', 1500ms},
                   {'+', 1550ms},
                   {'+', 1600ms},
                   {'A', 3150ms},
                   {'T', 3200ms},
                   {'H', 3250ms},
                   {'0', 3300ms},
                   {0x0D, 3350ms}},
                  3400ms},
         }) {
        SCOPED_TRACE(c.command);
        ScriptedLine& line = call_in(2400);
        const Millis start = clock.since_start();
        OrbCommModemString(c.command);
        // The clock runs on from row to row here, so stamps are made relative to the start of the
        // command.
        for (Stamped& s : line.sent) s.at -= start;
        EXPECT_EQ(line.sent, c.sent);
        EXPECT_EQ(since(start), c.takes);
    }
}

// DTR goes low first and is raised when carrier drops or after 10s; the command is sent only if
// carrier is still there. Its last byte goes out 3350ms after it starts. A drop on that byte ends
// the hang-up at once, while a modem that ignores it costs the last 50ms pause and another 10s: 10
// + 3.4 + 10 = 23.4s.
TEST_F(Modem, HangUp) {
    const std::string command = "+++ATH0\r";
    struct Case {
        const char* name;
        bool carrier;
        std::optional<Millis> drops_after_dtr_low;
        bool drops_on_command_end;
        Timeline dtr;
        std::string sent;
        Millis takes;
        int carrier_after;
    };
    for (const Case& c : {
             Case{"no carrier: DTR untouched", false, {}, false, {}, "", 0ms, 0},
             Case{"carrier dropped on DTR", true, 2s, false, {{0, 0ms}, {1, 2s}}, "", 2s, 0},
             Case{"carrier dropped on the command",
                  true,
                  {},
                  true,
                  {{0, 0ms}, {1, 10s}},
                  command,
                  10s + 3350ms,
                  0},
             Case{"modem ignores both",
                  true,
                  {},
                  false,
                  {{0, 0ms}, {1, 10s}},
                  command,
                  10s + 3400ms + 10s,
                  1},
         }) {
        SCOPED_TRACE(c.name);
        // Back to zero before the call, since this table's stamps are absolute. Assigning keeps
        // the same clock object that SetUp handed to host::set_clock.
        clock = host::FakeClock();
        ScriptedLine& line = call_in(9600);
        if (!c.carrier) line.carrier_lost_at = 0ms;
        line.drops_after_dtr_low = c.drops_after_dtr_low;
        line.drops_on_command_end = c.drops_on_command_end;
        OrbHangUp();
        EXPECT_EQ(line.dtr, c.dtr);
        EXPECT_EQ(line.sent_text(), c.sent);
        EXPECT_EQ(clock.since_start(), c.takes);
        EXPECT_EQ(OrbCommIsCarrier(), c.carrier_after);
    }
}

// After the query comes one backspace, blank, backspace for each of its bytes, four here and three
// for RIPscrip, which wipes it from a screen that printed it.
const std::string ansi_query = "\x1B[6n\b \b\b \b\b \b\b \b";
const std::string rip_query = "\x1B[!\b \b\b \b\b \b";

struct DetectCase {
    const char* name;
    bool rip;
    std::int32_t rate;
    std::string reply; // 10 ms apart
    Millis reply_at;
    int detected;
    Millis takes;
    std::string left; // what the door's next reads get
};
void PrintTo(const DetectCase& c, std::ostream* os) {
    *os << c.name;
}

class Detect : public Modem, public ::testing::WithParamInterface<DetectCase> {};

// The first byte after the query decides. On a match the rest of the reply is swallowed; otherwise
// only that byte is taken and the rest stays for the door, as "yes" leaves "es".
TEST_P(Detect, AnswersFromTheFirstReplyByte) {
    const DetectCase& c = GetParam();
    ScriptedLine& line = call_in(c.rate);
    // Both keys are waiting before the query goes out; if they were not dropped, q would be taken
    // for the first reply byte.
    for (char typed : {'q', 'z'}) line.types(std::string(1, typed), 0ms); // thrown away
    line.types(c.reply, c.reply_at);

    EXPECT_EQ(c.rip ? OrbDetectRIPScrip() : OrbDetectANSI(), c.detected);
    EXPECT_EQ(line.sent_text(), c.rip ? rip_query : ansi_query);
    EXPECT_EQ(clock.since_start(), c.takes);
    EXPECT_EQ(left_in_input(), c.left);
}

// The eight bytes of the ANSI reply arrive from 200 to 270ms, so the answer comes at 1270ms; the
// fourteen of the RIPscrip reply end at 230ms, giving 1230ms. Silence is given up after 3s at 2400
// and 9600, and after 6s at 1200 and 300.
INSTANTIATE_TEST_SUITE_P(
    Terminals, Detect,
    ::testing::Values(
        // Detected after the last reply byte and one silent second.
        DetectCase{"AnsiReplyDrained", false, 9600, "\x1B[12;40R", 200ms, 1, 1270ms, ""},
        DetectCase{"SilentAt9600", false, 9600, "", 0ms, 0, 3s, ""},
        DetectCase{"SilentAt2400", false, 2400, "", 0ms, 0, 3s, ""},
        DetectCase{"SilentAt1200", false, 1200, "", 0ms, 0, 6s, ""},
        DetectCase{"ReplyAfterTheWait", false, 9600, "\x1B[1;1R", 3500ms, 0, 3s, "\x1B[1;1R"},
        DetectCase{"KeyInsteadOfAnsiReply", false, 2400, "yes", 500ms, 0, 500ms, "es"},
        DetectCase{"RipReplyDrained", true, 14400, "RIPSCRIP015400", 100ms, 1, 1230ms, ""},
        DetectCase{"AnsiReplyIsNotRip", true, 2400, "\x1B[1;1R", 100ms, 0, 100ms, "[1;1R"},
        DetectCase{"SilentRipAt300", true, 300, "", 0ms, 0, 6s, ""}),
    [](const ::testing::TestParamInfo<DetectCase>& param) {
        return std::string(param.param.name);
    });

// Carrier is lost once before any reply and once inside it: the reply's bytes come from 200 to
// 270ms and the line drops at 250ms. Both waits must notice at that very moment, not at their own
// time limit.
TEST_F(Modem, CarrierLostWhileDetectingEndsTheProgram) {
    struct Case {
        const char* name;
        std::string reply;
        Millis lost_at;
    };
    for (const Case& c : {Case{"waiting for the reply", "", 2s},
                          Case{"draining the reply", "\x1B[12;40R", 250ms}}) {
        SCOPED_TRACE(c.name);
        clock = host::FakeClock();
        ScriptedLine& line = call_in(9600);
        line.types(c.reply, 200ms);
        line.carrier_lost_at = c.lost_at;
        // Stays -1 if detection returns normally, which the check for exit code 0 then reports.
        int code = -1;
        try {
            OrbDetectANSI();
        } catch (const testing_support::ProgramEnded& ended) {
            code = ended.code;
        }
        EXPECT_EQ(code, 0);
        EXPECT_EQ(clock.since_start(), c.lost_at);
    }
}

} // namespace
