// The direct back-end on a fake line: opening and closing, the receive
// ring, XON/XOFF, and the transmit waits with their tick budget.
#include <optional>
#include <string>
#include <vector>

#include "fake_line.h"

namespace serial_test {
namespace {

using door::uart::eibuff;
using door::uart::sibuff;
using door::uart::tx_xonoff;
using Registers = std::vector<std::string>;

// The line is already open when the body starts. The register log must match exactly, so an extra
// write would fail as well.
TEST_F(DirectLine, OpenAssertsTheLinesAndCloseKeepsDtr) {
    EXPECT_EQ(door::uart::base, 0x3F8);
    EXPECT_EQ(door::uart::irq, 0x0C);
    EXPECT_TRUE(line.dtr);
    EXPECT_TRUE(line.rts);
    // The divisor is 115200 / 57600 = 2. Line control 0x0E is 2 for 7 data bits, 4 for two stop
    // bits and 8 for odd parity. The register has no 9-bit setting, and the log holds no entry for
    // one.
    OrbCommSetPort(57600, 8, 0, 1);
    OrbCommSetDataFormat(9, 0, 1);
    OrbCommSetDataFormat(7, 2, 2);
    EXPECT_EQ(line.registers, (Registers{"fcr c1", "divisor 2", "lcr 03", "lcr 0e"}));

    // Only one direct line at a time.
    LineState other;
    EXPECT_EQ(door::open_direct_line(2, std::make_unique<FakeDevice>(other)), nullptr);

    OrbCommSetDTR(0);
    EXPECT_FALSE(line.dtr);
    EXPECT_EQ(OrbCommPutch('A'), 'A');
    EXPECT_TRUE(line.dtr) << "every byte asserts DTR again";

    // The line state outlives the device, so it can still be read after the close. DTR stays up
    // because a modem commonly hangs up when it drops; only RTS falls.
    OrbCommClose();
    EXPECT_TRUE(line.destroyed);
    EXPECT_EQ(line.registers.back(), "fcr 00");
    EXPECT_TRUE(line.dtr);
    EXPECT_FALSE(line.rts);
}

// IRQs 0-7 use vector 8 + IRQ and the controller at 0x20; IRQs 8-15 use 0x70 + IRQ - 8 and the one
// at 0xA0. IRQ 10 thus gives vector 0x72 and mask 1 << 2 = 0x04. An irq_line of 0 means the port's
// usual one, so port 2 gets IRQ 3: vector 0x0B, mask 0x08.
TEST_F(DirectLine, OpenRoutesTheInterruptOfANonStandardIrq) {
    struct Case {
        int port, irq_line;
        std::uint16_t base;
        std::int16_t vector, mask;
        std::uint16_t pic;
        std::int16_t at;
    };
    for (const Case& c :
         {Case{3, 5, 0x3E8, 0x0D, 0x20, 0x20, 0}, Case{3, 10, 0x3E8, 0x72, 0x04, 0xA0, 1},
          Case{2, 0, 0x2F8, 0x0B, 0x08, 0x20, 0}}) {
        SCOPED_TRACE(c.irq_line);
        // The open line has to go first, as a second one is refused. The IRQ must be set before
        // OrbCommOpen, which works out the vector, mask and controller from it.
        OrbCommClose();
        OrbNonStandardIRQ = static_cast<std::int16_t>(c.irq_line);
        OrbCommOpen(c.port);
        ASSERT_EQ(port_open, 1);
        EXPECT_EQ(door::uart::base, c.base);
        EXPECT_EQ(door::uart::irq, c.vector);
        EXPECT_EQ(door::uart::pic_mask, c.mask);
        EXPECT_EQ(door::uart::pic_address, c.pic);
        EXPECT_EQ(door::uart::ATIRQ, c.at);
    }
}

TEST_F(DirectLine, RingWrapsAfter1024Bytes) {
    // The loop sends every byte value, including 0x11 and 0x13, which would be consumed and never
    // reach the ring if XON/XOFF were obeyed.
    door::uart::tx_xon = 0;
    EXPECT_EQ(OrbCommGetch8250(), -1);
    EXPECT_EQ(OrbCommKeyPressed(), 0);
    for (int i = 0; i < 1024; ++i) {
        remote_sends(std::string(1, static_cast<char>(i)));
        // A byte of 0xFF must come back as 255; with its sign extended it would look like the -1
        // of an empty ring.
        ASSERT_EQ(OrbCommGetch8250(), i & 0xFF);
        ASSERT_EQ(OrbCommGetch8250(), -1);
    }
    // After 1024 bytes in and out both indexes have gone round once and are back at 0. Equal
    // indexes mean empty, not full.
    EXPECT_EQ(eibuff.load(), 0);
    EXPECT_EQ(sibuff.load(), 0);
    EXPECT_EQ(OrbCommKeyPressed(), 0);
    EXPECT_EQ(OrbCommGetch8250(), -1);
}

// Through the comm operation too, an empty ring is -1 and never the byte 255.
TEST_F(DirectLine, CommGetchOnAnEmptyRingIsMinusOne) {
    EXPECT_EQ(OrbCommGetch(), -1);
    remote_sends("\xFF");
    EXPECT_EQ(OrbCommGetch(), 0xFF);
    EXPECT_EQ(OrbCommGetch(), -1);
}

// The ring holds 1023 bytes, one less than its size, so that full and empty can be told apart. Of
// the 1100 sent, the last 77 are lost and the oldest are kept. Reading 'a' leaves 1022 of them,
// and '1' takes the free slot.
TEST_F(DirectLine, FullRingDropsTheNewBytes) {
    std::string burst;
    for (int i = 0; i < 1100; ++i) burst.push_back(static_cast<char>('a' + i % 26));
    remote_sends(burst);
    EXPECT_EQ(OrbCommGetch8250(), 'a');
    remote_sends("12"); // one slot free: '1' stored, '2' dropped
    EXPECT_EQ(take_all(), burst.substr(1, 1022) + "1");
    remote_sends("after");
    EXPECT_EQ(take_all(), "after");
}

TEST_F(DirectLine, XonXoffAreConsumedOnlyWhenObeyed) {
    struct Case {
        const char* name;
        int obey;
        std::string received;
        std::string stored;
        int xoff_holds;
    };
    // Any received byte other than XOFF ends the hold, not just XON. Strings are split before 'b'
    // because it is a hex digit and would otherwise become part of the \x13 escape.
    for (const Case& c : {
             Case{"xoff", 1, "\x13", "", 1},
             Case{"xoff then xon", 1, "\x13\x11", "", 0},
             Case{"xoff then a byte", 1, "\x13k", "k", 0},
             Case{"bytes around xon and xoff", 1,
                  "a\x11\x13"
                  "b\x13",
                  "ab", 1},
             Case{"stored when not obeyed", 0, "\x13", "\x13", 0},
             Case{"xon and xoff stored", 0,
                  "a\x11\x13"
                  "b",
                  "a\x11\x13"
                  "b",
                  0},
         }) {
        SCOPED_TRACE(c.name);
        door::uart::tx_xon = static_cast<std::int16_t>(c.obey);
        // The hold must come out the same whether the bytes arrive in one burst or singly, so
        // nothing may depend on seeing XOFF and its release together.
        for (bool one_at_a_time : {false, true}) {
            // The pass before may have ended with the hold on, and it would carry over into this
            // one.
            tx_xonoff = 0;
            if (one_at_a_time)
                for (char byte : c.received) remote_sends(std::string(1, byte));
            else
                remote_sends(c.received);
            EXPECT_EQ(take_all(), c.stored) << one_at_a_time;
            EXPECT_EQ(tx_xonoff.load(), c.xoff_holds) << one_at_a_time;
        }
    }
}

enum class Release { xon, other_byte, carrier_lost };

// OrbCommPutch8250 blocks on the fake clock, and the scheduled release runs during that wait. The
// 600-second case goes far beyond the transmit budget of about 119 seconds, which shows that an
// XOFF wait does not use it. Losing the carrier ends the wait too, and the byte is still sent.
TEST_F(DirectLine, XoffHoldsTheByteUntilReleased) {
    struct Case {
        const char* name;
        Release release;
        host::Millis at;
        std::string left_in_ring;
    };
    for (const Case& c : {Case{"xon ten minutes later: no time limit", Release::xon, 600s, ""},
                          Case{"any other byte", Release::other_byte, 5s, "k"},
                          Case{"carrier lost", Release::carrier_lost, 3s, ""}}) {
        SCOPED_TRACE(c.name);
        line.dcd = true;
        line.sent.clear();
        remote_sends("\x13");
        // The clock runs on from case to case, so times are taken relative to this start.
        const host::Millis start = clock.since_start();
        // The dash tells a release that never ran from one that ran while nothing had been sent.
        std::string sent_before_release = "-";
        clock.at(start + c.at, [&] {
            sent_before_release = line.sent;
            if (c.release == Release::xon) remote_sends("\x11");
            if (c.release == Release::other_byte) remote_sends("k");
            if (c.release == Release::carrier_lost) line.dcd = false;
        });
        EXPECT_EQ(OrbCommPutch8250('A'), 'A');
        EXPECT_EQ(sent_before_release, "");
        EXPECT_EQ(line.sent, "A");
        EXPECT_NEAR((clock.since_start() - start).count(), c.at.count(), 3);
        EXPECT_EQ(take_all(), c.left_in_ring);
    }
}

// 2,160 changes of an 18.2 Hz tick count.
constexpr host::Millis budget_ends{118682};

// 2,160 / 18.2 is 118.681 seconds, rounded up to 118,682 ms. Waiting for CTS and for the
// transmitter draws on the same budget: with CTS raised at 60 seconds and no room after that, the
// call still ends at 118.7 seconds and not at 178.7. On a timeout it returns 0 and the byte is
// dropped.
TEST_F(DirectLine, CtsAndTransmitterShareOneBudget) {
    struct Case {
        const char* name;
        std::optional<host::Millis> cts_at;  // nullopt: never
        std::optional<host::Millis> room_at; // nullopt: never
        int obey_cts;
        int result;
        host::Millis ends;
    };
    for (const Case& c : {
             Case{"cts never raised", std::nullopt, 0s, 1, 0, budget_ends},
             Case{"transmitter never empty", 0s, std::nullopt, 1, 0, budget_ends},
             Case{"cts late, transmitter never", 60s, std::nullopt, 1, 0, budget_ends},
             Case{"both late, within the budget", 100s, 110s, 1, 'A', 110s},
             Case{"cts ignored when not obeyed", std::nullopt, 0s, 0, 'A', 0s},
         }) {
        SCOPED_TRACE(c.name);
        door::uart::tx_rts = static_cast<std::int16_t>(c.obey_cts);
        line.sent.clear();
        const host::Millis start = clock.since_start();
        // An empty optional is not equal to 0s and compares as less than it. "Never" therefore
        // leaves the signal off here and schedules nothing below, so the optional is not
        // dereferenced.
        line.cts = c.cts_at == 0s;
        line.room = c.room_at == 0s ? 1 : 0;
        if (c.cts_at > 0s) clock.at(start + *c.cts_at, [&] { line.cts = true; });
        if (c.room_at > 0s) clock.at(start + *c.room_at, [&] { line.room = 1; });

        EXPECT_EQ(OrbCommPutch8250('A'), c.result);
        EXPECT_NEAR((clock.since_start() - start).count(), c.ends.count(), 3);
        EXPECT_EQ(line.sent, c.result ? "A" : "");
    }
}

// 'A' uses up its budget at about 118.7 seconds. 'B' starts a new one that would last until about
// 237.4, so CTS at 200 seconds comes in time; with a shared budget 'B' would fail at once.
TEST_F(DirectLine, EachByteStartsANewBudget) {
    line.cts = false;
    clock.at(200s, [&] { line.cts = true; });
    EXPECT_EQ(OrbCommPutch('A'), 0);
    EXPECT_NEAR(clock.since_start().count(), budget_ends.count(), 3);
    EXPECT_EQ(OrbCommPutch('B'), 'B');
    EXPECT_NEAR(clock.since_start().count(), 200000, 3);
    EXPECT_EQ(line.sent, "B");
}

TEST_F(DirectLine, AGoneLineHasNoCarrierAndDropsBytesAtOnce) {
    EXPECT_EQ(OrbCommIsCarrier(), 1);
    line.dcd = false;
    EXPECT_EQ(OrbCommIsCarrier(), 0);
    line.dcd = true;
    // A gone line counts as having no carrier even while DCD still reads as raised.
    line.gone = true;
    EXPECT_EQ(OrbCommIsCarrier(), 0);
    EXPECT_EQ(OrbCommPutch8250('A'), 0);
    // The drop must not depend on the CTS check, so it is tried again with CTS ignored. The clock
    // still at zero shows that neither call waited.
    door::uart::tx_rts = 0;
    EXPECT_EQ(OrbCommPutch8250('A'), 0);
    EXPECT_EQ(clock.since_start(), 0ms);
    EXPECT_EQ(line.sent, "");
}

} // namespace
} // namespace serial_test
