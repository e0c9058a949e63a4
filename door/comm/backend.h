#pragma once
// The seam between the comm operations and whatever carries bytes to a
// remote caller. The Orb comm operations answer for a local session
// themselves and hand a remote session's calls to the back-end that was
// opened for the port.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "host/clock.h"

namespace door {

// A protocol between the bytes on the wire and the door's own (telnet on a
// socket). What it sends of its own goes into wire, in order with the data.
class LineCodec {
  public:
    virtual ~LineCodec() = default;
    // What the codec offers as the connection opens.
    virtual void start(std::vector<std::uint8_t>& wire) = 0;
    // Received bytes: the door's data goes to data, answers to wire.
    virtual void decode(std::span<const std::uint8_t> received, std::vector<std::uint8_t>& data,
                        std::vector<std::uint8_t>& wire) = 0;
    // The door's data, framed for the wire.
    virtual void encode(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& wire) = 0;
};

// One open connection to the caller; closed by its destructor. It carries
// the wire's bytes: the caller's line (door/comm/caller_line.h) decodes them.
class CommBackend {
  public:
    virtual ~CommBackend() = default;
    virtual void set_baud_rate(std::int32_t rate) = 0; // never 0
    virtual void set_data_format(int data_bits, int parity, int stop_bits) = 0;
    virtual void set_fifo(int trigger_level) = 0;
    // Called only after key_pressed() answered 1.
    virtual int getch() = 0;
    virtual int putch(int byte) = 0;
    // putch for each byte, in order; back-ends that buffer take the block whole.
    virtual void write(std::span<const std::uint8_t> bytes) {
        for (const std::uint8_t byte : bytes) putch(byte);
    }
    virtual int key_pressed() = 0;
    // The bytes that have arrived, as many as fit, without waiting.
    virtual std::size_t receive(std::span<std::uint8_t> into) {
        std::size_t got = 0;
        while (got < into.size() && key_pressed()) into[got++] = static_cast<std::uint8_t>(getch());
        return got;
    }
    // The protocol the wire speaks, handed once to the caller's line.
    virtual std::unique_ptr<LineCodec> take_codec() { return nullptr; }
    // True when fd leads to the file the back-end carries the caller on.
    virtual bool uses(int) const { return false; }
    virtual bool carrier() = 0;
    virtual void set_dtr(bool raise) = 0;
    // Sends what the back-end holds back; called before every wait.
    virtual void flush() {}
    // How long the door's wait may sleep before it looks at the carrier
    // again; none when a lost carrier wakes the wait by itself.
    virtual std::optional<host::Millis> carrier_look_interval() const { return host::Millis{1000}; }
};

// What the host offers for reaching a caller: whether a driver-managed
// (FOSSIL-like) channel is there, and how a port is opened.
class CommDriver {
  public:
    virtual ~CommDriver() = default;
    virtual bool fossil_present() = 0;
    // port is 1-4; fossil is OrbFOSSIL. nullptr: the port cannot be opened.
    virtual std::unique_ptr<CommBackend> open(int port, bool fossil) = 0;
};

} // namespace door
