#pragma once
// The direct back-end: the door drives the serial device itself, with a
// receive thread in the place of the UART's receive interrupt, a 1,024-byte
// receive ring and its own transmit flow control (CTS and XON/XOFF).
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "door/comm/backend.h"

namespace host {
class SerialDevice;
}

// Next byte from the ring, 0-255, or -1 when it is empty. Main line only.
int OrbCommGetch8250();
// Sends one byte under the flow-control rules: the argument once sent, 0
// when the byte was dropped (CTS or the transmitter not ready in time).
int OrbCommPutch8250(int byte);

namespace door::uart {

// The receive ring. Only the receive side (handler) writes a slot and
// advances eibuff; only OrbCommGetch8250 advances sibuff.
constexpr std::uint16_t ring_size = 1024;
extern std::array<unsigned char, ring_size> inbuff;
extern std::atomic<std::uint16_t> eibuff;
extern std::atomic<std::uint16_t> sibuff;

// Transmit flow control: wait for CTS before each byte, obey XON/XOFF.
extern std::atomic<std::int16_t> tx_rts;
extern std::atomic<std::int16_t> tx_xon;
// 1 while the remote's XOFF holds; written only by the receive side.
extern std::atomic<std::int16_t> tx_xonoff;

// The PC's view of the port opened: UART base, interrupt vector and PIC.
extern std::uint16_t base;
extern std::int16_t irq;
extern std::int16_t pic_mask;
extern std::uint16_t pic_address;
extern std::int16_t ATIRQ;

// The receive interrupt: drains what the device holds into the ring and
// keeps the XOFF flag. A byte that finds the ring full (1,023 unread) is
// dropped. Run by the receive thread; tests call it to play an interrupt.
void handler();

// ---- The register rules -------------------------------------------------

// Divisor latch value of a rate: 115200 / rate, low 16 bits. rate != 0.
std::uint16_t divisor_for(std::int32_t rate);
// LCR of a data format; nullopt outside 5-8 data bits, parity 0-2 (none,
// even, odd), 1-2 stop bits.
std::optional<std::uint8_t> line_control_for(int data_bits, int parity, int stop_bits);
// FCR of a trigger level: 1, 4, 8, 14; anything else turns the FIFOs off.
std::uint8_t fifo_control_for(int trigger_level);
// FOSSIL function 00h code (rate, 8N1) of a rate it knows.
std::optional<std::uint8_t> fossil_rate_code(std::int32_t rate);

struct PortSetup {
    std::uint16_t base;
    int irq_line;
    std::uint8_t vector;
    std::uint8_t pic_mask;
    std::uint16_t pic_address; // mask register at pic_address + 1
    bool at_irq;               // second PIC
    // Where the end of interrupt goes, in order.
    std::span<const std::uint16_t> eoi_ports() const;
};
// Port 1-4 with the standard IRQ (nonstandard_irq 0) or the line 1-15 given.
std::optional<PortSetup> port_setup(int port, int nonstandard_irq);

} // namespace door::uart

namespace door {

// The direct back-end on an open serial device, for port 1-4; nullptr when
// a direct line is already open or the receive thread cannot start.
std::unique_ptr<CommBackend> open_direct_line(int port, std::unique_ptr<host::SerialDevice> device);
// The same on the Linux serial device at path; nullptr when it cannot be
// opened.
std::unique_ptr<CommBackend> open_direct_line(int port, const char* device_path);

} // namespace door
