// The comm operations' local answers and hand-over to the line, and the
// modem and terminal operations built on them.
#include <string>
#include <vector>

#include "support/door_fixture.h"

namespace door_test {
namespace {

using CommTest = DoorSession;

// A rate of 0 makes the session local even though a line is open. The waiting key and the lost
// carrier are there to show that neither is consulted: no key is reported and the carrier counts
// as present.
TEST_F(CommTest, LocalSessionAnswersWithoutTheLine) {
    FakeLine& line = call_in();
    line.keys.push({'r'});
    line.has_carrier = false;
    OrbBaudRate = 0;

    EXPECT_EQ(OrbCommKeyPressed(), 0);
    EXPECT_EQ(OrbCommIsCarrier(), 1);
    EXPECT_EQ(OrbCommGetch(), 0);
    OrbCommPutch('a');
    OrbCommPuts("bc");
    OrbCommSetDTR(0);
    EXPECT_EQ(OrbDetectANSI(), 1);
    EXPECT_EQ(OrbDetectRIPScrip(), 0);
    OrbCommModemString("ATZ^M~");
    OrbHangUp();

    EXPECT_EQ(line.sent, "");
    EXPECT_TRUE(line.dtr.empty());
    EXPECT_FALSE(line.keys.empty());
    // Even the pause asked for by the tilde is skipped.
    EXPECT_EQ(clock.since_start(), 0ms);
}

TEST_F(CommTest, RemoteSessionUsesTheLine) {
    FakeLine& line = call_in();
    line.keys.push({'r'});
    EXPECT_EQ(OrbCommKeyPressed(), 1);
    EXPECT_EQ(OrbCommGetch(), 'r');
    EXPECT_EQ(OrbCommKeyPressed(), 0);
    // Only the low byte goes out, 0x41 or 'A', while the whole argument is returned.
    EXPECT_EQ(OrbCommPutch(0x141), 0x141);
    OrbCommPuts("\xFE!");
    OrbCommSetDTR(0);
    // Any value but 0 should raise the signal, hence 5 and not 1.
    OrbCommSetDTR(5);
    EXPECT_EQ(line.sent, "A\xFE!");
    EXPECT_EQ(line.dtr, (std::vector<bool>{false, true}));
    EXPECT_EQ(OrbCommIsCarrier(), 1);
    line.has_carrier = false;
    EXPECT_EQ(OrbCommIsCarrier(), 0);
}

TEST_F(CommTest, PortOpensOnceAndOnlyForOneToFour) {
    for (int port : {0, 5, -1}) {
        OrbCommOpen(port);
        EXPECT_EQ(port_open, 0) << port;
    }
    OrbCommOpen(4);
    FakeLine* first = driver.line;
    // A second open is ignored while a port is open: the driver still has the line it made for
    // port 4.
    OrbCommOpen(2);
    EXPECT_EQ(driver.line, first);
    EXPECT_EQ(port_open, 1);
    OrbCommClose();
    EXPECT_EQ(port_open, 0);
    // Closing a port that is already closed must do no harm.
    OrbCommClose();
    EXPECT_EQ(port_open, 0);
}

TEST_F(CommTest, WithoutDriverARemoteSessionAnswersAsLocal) {
    door::set_comm_driver(nullptr);
    OrbBaudRate = 9600;
    OrbCommOpen(1);
    OrbCommSetPort(9600, 8, 0, 1);
    EXPECT_EQ(port_open, 0);
    EXPECT_EQ(OrbDetectFOSSIL(), 0);
    EXPECT_EQ(OrbCommKeyPressed(), 0);
    EXPECT_EQ(OrbCommIsCarrier(), 1);
    EXPECT_EQ(OrbCommGetch(), 0);
}

TEST_F(CommTest, ModemStringPausesAndControlCharacters) {
    struct Case {
        const char* command;
        std::string sent;
        host::Millis takes;
    };
    // Each character sent takes 50 ms and each tilde 500 ms. "ATZ^M~" sends four characters, as ^M
    // is one carriage return: 200 + 500 = 700 ms. A caret at the very end sends nothing but still
    // costs its 50 ms.
    for (const Case& c : {Case{"ATZ^M~", "ATZ\r", 700ms}, Case{"AT^", "AT", 150ms},
                          Case{"~~~+++~~~ATH0^M", "+++ATH0\r", 3000ms + 8 * 50ms}}) {
        SCOPED_TRACE(c.command);
        FakeLine& line = call_in();
        host::Millis start = clock.since_start();
        OrbCommModemString(c.command);
        EXPECT_EQ(line.sent, c.sent);
        // The clock runs on from case to case, so only the difference counts.
        EXPECT_EQ(clock.since_start() - start, c.takes);
        OrbCommClose();
    }
}

TEST_F(CommTest, HangUp) {
    struct Case {
        const char* name;
        bool carrier;
        bool hangs_up_on_dtr_drop;
        std::vector<bool> dtr;
        std::string sent;
    };
    // Without a carrier the line is left alone. Otherwise DTR is dropped and raised, and the
    // escape and hang-up command follow only if the carrier survived that.
    for (const Case& c : {Case{"no carrier", false, false, {}, ""},
                          Case{"modem drops on DTR", true, true, {false, true}, ""},
                          Case{"modem ignores DTR", true, false, {false, true}, "+++ATH0\r"}}) {
        SCOPED_TRACE(c.name);
        FakeLine& line = call_in();
        line.has_carrier = c.carrier;
        line.hangs_up_on_dtr_drop = c.hangs_up_on_dtr_drop;
        OrbHangUp();
        EXPECT_EQ(line.dtr, c.dtr);
        EXPECT_EQ(line.sent, c.sent);
        OrbCommClose();
    }
}

// After the query comes one backspace, space, backspace for each of its bytes, four here and three
// for RIP. They wipe it from the screen of a terminal that printed it instead of answering.
const std::string ansi_query = "\x1B[6n\b \b\b \b\b \b\b \b";
const std::string rip_query = "\x1B[!\b \b\b \b\b \b";

struct DetectCase {
    const char* name;
    bool rip;
    std::int32_t rate;
    std::string reply; // typed once the query has been sent
    int detected;
    host::Millis takes;
    std::string left; // what the door's next reads get
};
void PrintTo(const DetectCase& c, std::ostream* os) {
    *os << c.name;
}

class DetectTest : public DoorSession, public ::testing::WithParamInterface<DetectCase> {};

TEST_P(DetectTest, AnswersFromTheFirstReplyByte) {
    const DetectCase& c = GetParam();
    FakeLine& line = call_in(c.rate);
    line.keys.push({'q'}); // typed before the query: discarded
    const std::string& query = c.rip ? rip_query : ansi_query;
    // Only the first byte waits for the query to be sent; the others are ready right behind it.
    for (std::size_t i = 0; i < c.reply.size(); ++i)
        line.keys.push({static_cast<unsigned char>(c.reply[i]), 0ms, i == 0 ? query : ""});

    EXPECT_EQ(c.rip ? OrbDetectRIPScrip() : OrbDetectANSI(), c.detected);

    EXPECT_EQ(line.sent, query);
    EXPECT_GE(clock.since_start(), c.takes);
    // The margin allows for the steps in which the wait polls the line.
    EXPECT_LT(clock.since_start(), c.takes + 100ms);
    std::string left;
    while (OrbCommKeyPressed()) left.push_back(static_cast<char>(OrbCommGetch()));
    EXPECT_EQ(left, c.left);
}

// The first byte decides: ESC for ANSI, R for RIP. A match is followed by a second of draining, so
// nothing is left. Any other byte is used up and answers 0 at once, so "yes" leaves "es". Silence
// takes longer at the slow rate, 6 s at 1200 against 3 s at 9600.
INSTANTIATE_TEST_SUITE_P(
    Terminals, DetectTest,
    ::testing::Values(DetectCase{"AnsiReplyDrained", false, 9600, "\x1B[12;40R", 1, 1s, ""},
                      DetectCase{"SilentAt9600", false, 9600, "", 0, 3s, ""},
                      DetectCase{"SilentAt1200", false, 1200, "", 0, 6s, ""},
                      DetectCase{"KeyInsteadOfAnsiReply", false, 2400, "yes", 0, 0s, "es"},
                      DetectCase{"RipReplyDrained", true, 14400, "RIPSCRIP015400", 1, 1s, ""},
                      DetectCase{"AnsiReplyIsNotRip", true, 2400, "\x1B[1;1R", 0, 0s, "[1;1R"}),
    CaseName());

TEST_F(CommTest, CarrierLostDuringDetectionEndsTheProgram) {
    FakeLine& line = call_in();
    // The caller never replies, so the loss falls within the wait. The program must end promptly,
    // with code 0, and not sit out the rest of it.
    line.drop_carrier_at = 2s;
    EXPECT_EQ(exit_code([] { OrbDetectANSI(); }), 0);
    EXPECT_LT(clock.since_start(), 2100ms);
}

} // namespace
} // namespace door_test
