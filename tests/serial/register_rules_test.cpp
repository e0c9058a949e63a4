// The UART register values the direct back-end derives, and how the Linux
// device carries out the divisor and the line control register.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "door/comm/uart.h"
#include "host/serial.h"

namespace {

using door::uart::divisor_for;
using door::uart::fifo_control_for;
using door::uart::fossil_rate_code;
using door::uart::line_control_for;
using door::uart::port_setup;

// Each test here walks a table of inputs and expected values, calling pure functions with no
// device open. Rates become divisors by whole-number division, cut to 16 bits: 115200 / 9600 is
// 12, and 115200 / 1 loses its 17th bit, 115200 - 65536 = 49664. A rate above 115200 gives 0, and
// -9600 gives -12, stored as 65524.
TEST(RegisterRules, DivisorIsTheLow16BitsOf115200OverTheRate) {
    struct Case {
        std::int32_t rate;
        std::uint16_t divisor;
    };
    for (const Case& c : {Case{300, 384}, Case{1200, 96}, Case{2400, 48}, Case{9600, 12},
                          Case{14400, 8}, Case{38400, 3}, Case{57600, 2}, Case{115200, 1},
                          Case{230400, 0}, Case{1, 49664}, Case{-9600, 65524}})
        EXPECT_EQ(divisor_for(c.rate), c.divisor) << c.rate;
}

TEST(RegisterRules, LineControlOfADataFormat) {
    struct Case {
        int data, parity, stop;
        std::optional<std::uint8_t> lcr;
    };
    // Bits 0 and 1 hold the data bits less 5, 0x04 asks for two stop bits, 0x08 turns parity on
    // and 0x10 makes it even. So 7 data bits, parity 1 and one stop bit give 0x02 + 0x18 = 0x1A. A
    // value outside 5 to 8, 0 to 2 or 1 to 2 gives no register value rather than a clipped one.
    for (const Case& c :
         {Case{8, 0, 1, 0x03}, Case{7, 1, 1, 0x1A}, Case{7, 2, 2, 0x0E}, Case{5, 0, 1, 0x00},
          Case{8, 1, 2, 0x1F}, Case{9, 0, 1, std::nullopt}, Case{4, 0, 1, std::nullopt},
          Case{8, 3, 1, std::nullopt}, Case{8, -1, 1, std::nullopt}, Case{8, 0, 0, std::nullopt},
          Case{8, 0, 3, std::nullopt}}) {
        EXPECT_EQ(line_control_for(c.data, c.parity, c.stop), c.lcr)
            << c.data << "," << c.parity << "," << c.stop;
    }
}

TEST(RegisterRules, FifoControlOfATriggerLevel) {
    struct Case {
        int level;
        std::uint8_t fcr;
    };
    // Bit 0 enables the FIFO and the top two bits pick one of four trigger levels, so 14 gives
    // 0xC0 + 0x01. A level the chip lacks gives 0, which leaves the FIFO off, not the nearest
    // level.
    for (const Case& c : {Case{1, 0x01}, Case{4, 0x41}, Case{8, 0x81}, Case{14, 0xC1}, Case{0, 0},
                          Case{2, 0}, Case{16, 0}, Case{-14, 0}})
        EXPECT_EQ(fifo_control_for(c.level), c.fcr) << c.level;
}

TEST(RegisterRules, FossilRateCodes) {
    struct Case {
        std::int32_t rate;
        std::optional<std::uint8_t> code;
    };
    // The rate sits in the top three bits above a constant 0x03, that is 8 data bits, no parity,
    // one stop bit. The codes wrap: 9600 is 7 (0xE3), then 19200 is 0 and 38400 is 1.
    for (const Case& c :
         {Case{300, 0x43}, Case{1200, 0x83}, Case{2400, 0xA3}, Case{4800, 0xC3}, Case{9600, 0xE3},
          Case{19200, 0x03}, Case{38400, 0x23}, Case{0, std::nullopt}, Case{600, std::nullopt},
          Case{14400, std::nullopt}, Case{57600, std::nullopt}, Case{115200, std::nullopt}})
        EXPECT_EQ(fossil_rate_code(c.rate), c.code) << c.rate;
}

TEST(RegisterRules, PortTableAndInterruptRouting) {
    struct Case {
        int port, nonstandard;
        std::uint16_t base;
        int line;
        std::uint8_t vector, mask;
        std::uint16_t pic;
        std::vector<std::uint16_t> eoi;
    };
    for (const Case& c : {
             Case{1, 0, 0x3F8, 4, 0x0C, 0x10, 0x20, {0x20}},
             Case{2, 0, 0x2F8, 3, 0x0B, 0x08, 0x20, {0x20}},
             Case{3, 0, 0x3E8, 4, 0x0C, 0x10, 0x20, {0x20}},
             Case{4, 0, 0x2E8, 3, 0x0B, 0x08, 0x20, {0x20}},
             Case{3, 5, 0x3E8, 5, 0x0D, 0x20, 0x20, {0x20}},
             Case{1, 1, 0x3F8, 1, 0x09, 0x02, 0x20, {0x20}},
             Case{2, 7, 0x2F8, 7, 0x0F, 0x80, 0x20, {0x20}},
             Case{3, 10, 0x3E8, 10, 0x72, 0x04, 0xA0, {0xA0, 0x20}},
             Case{4, 8, 0x2E8, 8, 0x70, 0x01, 0xA0, {0xA0, 0x20}},
             Case{1, 15, 0x3F8, 15, 0x77, 0x80, 0xA0, {0xA0, 0x20}},
         }) {
        SCOPED_TRACE(testing::Message() << "COM" << c.port << " IRQ " << c.nonstandard);
        std::optional<door::uart::PortSetup> setup = port_setup(c.port, c.nonstandard);
        // Stops the test before an empty optional is dereferenced below.
        ASSERT_TRUE(setup);
        EXPECT_EQ(setup->base, c.base);
        EXPECT_EQ(setup->irq_line, c.line);
        EXPECT_EQ(setup->vector, c.vector);
        EXPECT_EQ(setup->pic_mask, c.mask);
        EXPECT_EQ(setup->pic_address, c.pic);
        EXPECT_EQ(setup->at_irq, c.pic == 0xA0);
        // Spans have no equality operator, so the ports are copied into a vector, which also
        // checks their order.
        const std::span<const std::uint16_t> eoi = setup->eoi_ports();
        EXPECT_EQ(std::vector<std::uint16_t>(eoi.begin(), eoi.end()), c.eoi);
    }
    for (auto [port, nonstandard] : {std::pair{0, 0}, {5, 0}, {-1, 0}, {1, 16}, {1, -1}})
        EXPECT_FALSE(port_setup(port, nonstandard)) << port << " " << nonstandard;
}

TEST(DeviceRules, DivisorToTermiosSpeed) {
    struct Case {
        std::uint16_t divisor;
        std::optional<speed_t> speed;
    };
    // The speed is 115200 / divisor where termios has a constant for it. 1047 comes to about
    // 110.03 and still counts as B110, but 8 means 14400, which has none, so the result is empty.
    for (const Case& c :
         {Case{1, B115200}, Case{2, B57600}, Case{3, B38400}, Case{12, B9600}, Case{96, B1200},
          Case{384, B300}, Case{1047, B110}, Case{2304, B50}, Case{0, std::nullopt},
          Case{8, std::nullopt}, Case{7, std::nullopt}, Case{65535, std::nullopt}})
        EXPECT_EQ(host::termios_speed(c.divisor), c.speed) << c.divisor;
}

TEST(DeviceRules, LineControlToTermiosFlags) {
    // Flags outside the data format, which must come through unchanged.
    const tcflag_t others = CREAD | HUPCL | CLOCAL;
    struct Case {
        std::uint8_t lcr;
        tcflag_t flags;
    };
    // 0x83 and 0x43 set the divisor latch and break bits on top of 0x03; neither belongs to the
    // data format, so both give plain CS8.
    for (const Case& c :
         {Case{0x03, CS8}, Case{0x1A, CS7 | PARENB}, Case{0x0E, CS7 | PARENB | PARODD | CSTOPB},
          Case{0x00, CS5}, Case{0x01, CS6}, Case{0x1F, CS8 | PARENB | CSTOPB}, Case{0x83, CS8},
          Case{0x43, CS8}}) {
        // Every field is replaced, whatever it held; the other flags stay.
        for (tcflag_t before : {tcflag_t(CS5), tcflag_t(CS8 | PARENB | PARODD | CSTOPB)})
            EXPECT_EQ(host::termios_format(before | others, c.lcr), c.flags | others)
                << std::hex << int{c.lcr};
    }
}

} // namespace
