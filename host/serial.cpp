/*
 * Runs a terminal line in raw mode through termios, modem-control ioctls and non-blocking reads
 * and writes. open_serial_device saves the mode it finds and gives it to a TtyDevice, which goes
 * raw and puts that mode back when destroyed. A reader alternates wait_readable and read, while an
 * eventfd lets another thread end the wait. Once either call sees a hang-up, gone_ stays set and
 * later waits sleep until the stop. Divisor and line-control values pass through termios_speed and
 * termios_format on their way to the tty.
 */
#include "host/serial.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

#include "host/fd.h"

namespace host {
namespace {

struct Speed {
    std::int32_t rate;
    speed_t speed;
};
constexpr std::array<Speed, 17> standard_speeds{{
    {50, B50},
    {75, B75},
    {110, B110},
    {134, B134},
    {150, B150},
    {200, B200},
    {300, B300},
    {600, B600},
    {1200, B1200},
    {1800, B1800},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
}};

// Works on a copy, so the caller's saved mode stays as found. With IXON and IXOFF off, XON and
// XOFF bytes arrive as plain data.
termios raw_mode(termios mode) {
    mode.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                              IXOFF | IXANY | INPCK);
    mode.c_oflag &= ~tcflag_t(OPOST);
    mode.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    mode.c_cflag &= ~tcflag_t(CSIZE | PARENB | CRTSCTS | HUPCL | CLOCAL);
    mode.c_cflag |= CS8 | CREAD;
    // With VMIN 1 a read of 0 bytes can only mean the line hung up.
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

bool line_gone(short revents) {
    return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

class TtyDevice final : public SerialDevice {
  public:
    TtyDevice(Fd tty, Fd wake, const termios& original)
        : tty_(std::move(tty)), wake_(std::move(wake)), original_(original) {
        int bits = 0;
        // A pseudo-terminal has no modem lines and refuses the query.
        modem_lines_ = ::ioctl(tty_.get(), TIOCMGET, &bits) == 0;
    }

    ~TtyDevice() override {
        termios back = original_;
        back.c_cflag &= ~tcflag_t(HUPCL); // closing must not drop DTR
        ::tcsetattr(tty_.get(), TCSANOW, &back);
    }

    bool make_raw() {
        termios raw = raw_mode(original_);
        return ::tcsetattr(tty_.get(), TCSANOW, &raw) == 0;
    }

    // The wake descriptor is tested first, so a stop wins over waiting bytes. POLLIN is tested
    // before hang-up, so bytes that came in before the line dropped can still be read.
    bool wait_readable() override {
        while (!gone_) {
            std::array<pollfd, 2> fds{{{tty_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}}};
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[1].revents != 0) return false;
            if (fds[0].revents & POLLIN) return true;
            if (line_gone(fds[0].revents)) gone_ = true;
        }
        // A hung-up tty would make poll return at once every time; waiting on wake_ alone keeps a
        // caller's loop from spinning.
        wait_for_stop();
        return false;
    }

    // Nothing reads the eventfd back, so its count stays above zero: a stop sent before the wait
    // begins still ends it, and so does every later wait.
    void stop_waiting() override {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(wake_.get(), &one, sizeof one);
    }

    // The span must have room for a byte, since a read of 0 is taken as a hang-up.
    std::ptrdiff_t read(std::span<unsigned char> into) override {
        for (;;) {
            ssize_t n = ::read(tty_.get(), into.data(), into.size());
            if (n > 0) return n;
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
            gone_ = true;
            return -1;
        }
    }

    // May take only part of the bytes; the caller sends the rest, going by the count returned.
    std::ptrdiff_t write(std::span<const unsigned char> bytes) override {
        for (;;) {
            ssize_t n = ::write(tty_.get(), bytes.data(), bytes.size());
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
        }
    }

    std::optional<ModemStatus> modem_status() override {
        if (!modem_lines_) {
            // A pseudo-terminal's carrier is its far side being open.
            pollfd fd{tty_.get(), 0, 0};
            ::poll(&fd, 1, 0);
            // CTS is reported as on throughout. poll reports a hang-up even though no events were
            // asked for.
            return ModemStatus{true, !line_gone(fd.revents)};
        }
        int bits = 0;
        if (::ioctl(tty_.get(), TIOCMGET, &bits) != 0) return std::nullopt;
        return ModemStatus{(bits & TIOCM_CTS) != 0, (bits & TIOCM_CAR) != 0};
    }

    void raise(unsigned lines) override { change_lines(TIOCMBIS, lines); }
    void lower(unsigned lines) override { change_lines(TIOCMBIC, lines); }

    void set_divisor(std::uint16_t divisor) override {
        std::optional<speed_t> speed = termios_speed(divisor);
        if (!speed) return;
        change_mode([&](termios& mode) {
            ::cfsetispeed(&mode, *speed);
            ::cfsetospeed(&mode, *speed);
        });
    }

    void set_line_control(std::uint8_t lcr) override {
        change_mode([&](termios& mode) { mode.c_cflag = termios_format(mode.c_cflag, lcr); });
    }

    // The kernel's UART driver owns the FIFO and its trigger level.
    void set_fifo_control(std::uint8_t) override {}

  private:
    void wait_for_stop() {
        pollfd fd{wake_.get(), POLLIN, 0};
        while (::poll(&fd, 1, -1) < 0 && errno == EINTR) {
        }
    }

    void change_lines(unsigned long request, unsigned lines) {
        if (!modem_lines_) return;
        int bits = ((lines & line_dtr) ? TIOCM_DTR : 0) | ((lines & line_rts) ? TIOCM_RTS : 0);
        ::ioctl(tty_.get(), request, &bits);
    }

    // Starts from the mode in force, not original_, so a new speed keeps the data format set
    // earlier and the other way round.
    template <class Change> void change_mode(Change change) {
        termios mode{};
        if (::tcgetattr(tty_.get(), &mode) != 0) return;
        change(mode);
        ::tcsetattr(tty_.get(), TCSANOW, &mode);
    }

    Fd tty_;
    Fd wake_;
    termios original_;
    bool modem_lines_ = false;
    std::atomic<bool> gone_{false};
};

} // namespace

std::unique_ptr<SerialDevice> open_serial_device(const char* path) {
    // Non-blocking, or the open would wait for carrier with CLOCAL off.
    Fd tty(::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!tty) return nullptr;
    termios original{};
    if (::tcgetattr(tty.get(), &original) != 0) return nullptr;
    Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) return nullptr;
    auto device = std::make_unique<TtyDevice>(std::move(tty), std::move(wake), original);
    // On failure the device's destructor still puts the original mode back.
    if (!device->make_raw()) return nullptr;
    return device;
}

// The division drops the fraction: divisor 1047 gives 110.03, cut to 110, hence B110. Divisor 5
// gives 23040, which is not in the table, so set_divisor leaves the speed alone.
std::optional<speed_t> termios_speed(std::uint16_t divisor) {
    if (divisor == 0) return std::nullopt;
    const std::int32_t rate = 115200 / divisor;
    for (const Speed& s : standard_speeds)
        if (s.rate == rate) return s.speed;
    return std::nullopt;
}

// An LCR of 0x1A has size bits 2 (CS7), no 0x04 (one stop bit), and 0x08 with 0x10 (even parity).
// Flags outside these fields are kept.
tcflag_t termios_format(tcflag_t cflag, std::uint8_t lcr) {
    constexpr std::array<tcflag_t, 4> sizes{CS5, CS6, CS7, CS8};
    cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB);
    cflag |= sizes[lcr & 0x03];
    if (lcr & 0x04) cflag |= CSTOPB;
    if (lcr & 0x08) cflag |= (lcr & 0x10) ? PARENB : PARENB | PARODD;
    return cflag;
}

} // namespace host
