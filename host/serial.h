#pragma once
// A serial line as the door's direct back-end drives it: bytes both ways,
// the modem-control lines, speed and data format. The Linux device below
// implements it on a tty; tests implement it with a fake line.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <termios.h>

namespace host {

// Modem-control outputs, as bits for raise() and lower().
constexpr unsigned line_dtr = 1;
constexpr unsigned line_rts = 2;

// Modem-status inputs.
struct ModemStatus {
    bool cts = false;
    bool dcd = false;
};

class SerialDevice {
  public:
    virtual ~SerialDevice() = default;

    // Blocks until bytes may be read, or until stop_waiting() is called
    // (from another thread); false once stopped. Also false for good when
    // the line has hung up and only a stop can follow.
    virtual bool wait_readable() = 0;
    virtual void stop_waiting() = 0;

    // Neither blocks. Bytes moved; 0 when nothing is waiting or the
    // transmitter has no room; -1 when the line is gone (hung up, closed).
    virtual std::ptrdiff_t read(std::span<unsigned char> into) = 0;
    virtual std::ptrdiff_t write(std::span<const unsigned char> bytes) = 0;

    // nullopt when the line is gone.
    virtual std::optional<ModemStatus> modem_status() = 0;
    virtual void raise(unsigned lines) = 0;
    virtual void lower(unsigned lines) = 0;

    // The UART's divisor latch (115200 / divisor bits per second) and line
    // control register, carried out as far as the device can.
    virtual void set_divisor(std::uint16_t divisor) = 0;
    virtual void set_line_control(std::uint8_t lcr) = 0;
    virtual void set_fifo_control(std::uint8_t fcr) = 0;
};

// Opens a tty raw: no kernel flow control, no CR/LF translation, modem
// lines obeyed (CLOCAL off), DTR kept on close (HUPCL off). The mode found
// is put back, without HUPCL, when the device is destroyed. nullptr with
// errno set when the path cannot be opened as a terminal.
std::unique_ptr<SerialDevice> open_serial_device(const char* path);

// The termios speed of a divisor's rate, when it is a standard one.
std::optional<speed_t> termios_speed(std::uint16_t divisor);
// cflag with its size, parity and stop-bit fields set from an LCR value.
tcflag_t termios_format(tcflag_t cflag, std::uint8_t lcr);

} // namespace host
