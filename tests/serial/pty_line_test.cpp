// The direct back-end on a real tty: a pseudo-terminal whose master side
// plays the caller's modem. Bytes cross through the receive thread, so the
// test waits for them with a generous deadline.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "door/comm/backend.h"
#include "door/comm/comm.h"
#include "door/comm/uart.h"
#include "door/orb.h"
#include "support/door_state.h"
#include "support/fake_comm_driver.h"

namespace {

using namespace std::chrono_literals;

// The direct back-end on the pty's slave.
std::unique_ptr<testing_support::FakeCommDriver<>> pty_driver(std::string path) {
    return std::make_unique<testing_support::FakeCommDriver<>>(
        false, [path](int port) { return door::open_direct_line(port, path.c_str()); });
}

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class PtyLine : public ::testing::Test {
    testing_support::SavedDoorState saved_state_; // first, so it goes after TearDown

  protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&modem_, &slave_, nullptr, nullptr, nullptr), 0);
        driver_ = pty_driver(ttyname(slave_));
        door::set_comm_driver(driver_.get());
        OrbBaudRate = 38400;
        OrbFOSSIL = 0;
        OrbNonStandardIRQ = 0;
        OrbCommOpen(1);
        ASSERT_EQ(port_open, 1);
    }
    void TearDown() override {
        OrbCommClose();
        OrbBaudRate = 0;
        door::set_comm_driver(nullptr);
        if (modem_ >= 0) ::close(modem_);
        ::close(slave_);
    }

    termios mode() const {
        termios t{};
        EXPECT_EQ(tcgetattr(slave_, &t), 0);
        return t;
    }
    std::string modem_reads(std::size_t count) {
        std::string got;
        eventually([&] {
            pollfd fd{modem_, POLLIN, 0};
            if (::poll(&fd, 1, 0) == 1) {
                char buffer[64];
                ssize_t n = ::read(modem_, buffer, sizeof buffer);
                if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
            }
            return got.size() >= count;
        });
        return got;
    }

    int modem_ = -1;
    int slave_ = -1;
    std::unique_ptr<testing_support::FakeCommDriver<>> driver_;
};

TEST_F(PtyLine, OpensRawAndPutsTheModeBackWithoutHupcl) {
    termios raw = mode();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_cflag & (CRTSCTS | CLOCAL | HUPCL), 0u);

    OrbCommSetPort(9600, 7, 2, 2);
    termios set = mode();
    EXPECT_EQ(cfgetospeed(&set), B9600);
    // A pty keeps 8 data bits without parity whatever it is told.
    EXPECT_NE(set.c_cflag & CSTOPB, 0u);
    OrbCommSetBaudRate(14400); // no such termios speed: left as it was
    set = mode();
    EXPECT_EQ(cfgetospeed(&set), B9600);

    OrbCommClose();
    termios back = mode();
    EXPECT_NE(back.c_lflag & ICANON, 0u);
    EXPECT_EQ(back.c_cflag & HUPCL, 0u);
}

TEST_F(PtyLine, BytesCrossBothWaysUntranslated) {
    OrbCommPuts("a\nb\r\xFE");
    EXPECT_EQ(modem_reads(5), "a\nb\r\xFE");

    const std::string typed = "hi\r\n\x13\x11\xFE";
    ASSERT_EQ(::write(modem_, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    std::string received;
    EXPECT_TRUE(eventually([&] {
        for (int byte; (byte = OrbCommGetch8250()) != -1;)
            received.push_back(static_cast<char>(byte));
        return received.size() >= 5;
    }));
    EXPECT_EQ(received, "hi\r\n\xFE");
}

TEST_F(PtyLine, CarrierIsTheFarSideBeingOpen) {
    EXPECT_EQ(OrbCommIsCarrier(), 1);
    OrbCommSetDTR(0); // a pty has no DTR to drop
    EXPECT_EQ(OrbCommIsCarrier(), 1);
    EXPECT_EQ(OrbCommPutch('x'), 'x');
    EXPECT_EQ(modem_reads(1), "x");

    ::close(modem_);
    modem_ = -1;
    EXPECT_TRUE(eventually([] { return OrbCommIsCarrier() == 0; }));
    EXPECT_EQ(OrbCommPutch('y'), 0);
    OrbCommClose(); // the receive thread has seen the hang-up and still stops
    EXPECT_EQ(port_open, 0);
}

} // namespace
