// The comm operations. A local session (OrbBaudRate 0), and a remote one
// whose port could not be opened, get fixed answers; otherwise each call
// goes to the back-end opened for the port, and what it receives passes
// through the caller's line beside it.
#include "door/comm/comm.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "door/comm/caller_line.h"
#include "door/comm/charset.h"
#include "door/orb.h"
#include "host/signals.h"

std::int16_t port_open = 0;

namespace door {
namespace {

// The back-end and the caller's line it feeds, from open to close.
struct OpenLine {
    explicit OpenLine(std::unique_ptr<CommBackend> opened)
        : backend(std::move(opened)), caller(backend->take_codec()) {}
    std::unique_ptr<CommBackend> backend;
    CallerLine caller;
    // Scratch for the wire's bytes, kept to spare an allocation per read and write.
    std::vector<std::uint8_t> wire;
};

CommDriver* driver = nullptr;
std::optional<OpenLine> line;

// The open line for byte-level calls, or nullptr for the local answers.
OpenLine* remote_line() {
    return OrbBaudRate != 0 && line ? &*line : nullptr;
}

// The codec's answers go out at once, behind what the door has written so
// far: a client may hold its keys until it hears them.
void send_answers(OpenLine& open) {
    if (open.wire.empty()) return;
    open.backend->write(open.wire);
    open.backend->flush();
    open.wire.clear();
}

void push_received(OpenLine& open, std::span<const std::uint8_t> bytes, host::Millis now) {
    open.wire.clear();
    open.caller.push(bytes, now, open.wire);
    send_answers(open);
}

// One read of what the back-end has, unless the line has something to hand
// out already: a caller who floods the line must not keep the sysop's keys
// and the watchdogs waiting.
// The bytes are received at now, read from the clock if not known yet.
void read_backend(OpenLine& open, std::optional<host::Millis>& now) {
    if (!open.caller.wants_input()) return;
    std::array<std::uint8_t, 512> received; // left unset: this runs at every look for a key
    const std::size_t got = open.backend->receive(received);
    if (got == 0) return;
    if (!now) now = host::clock().since_start();
    push_received(open, std::span(received).first(got), *now);
}

bool byte_waiting(OpenLine& open) {
    std::optional<host::Millis> now = host::clock().since_start();
    read_backend(open, now);
    return open.caller.byte_waiting(*now);
}

// Without a byte waiting, the back-end's own getch answers: a FOSSIL waits,
// the direct back-end's empty ring gives -1, which is no byte to decode.
int take_byte(OpenLine& open) {
    while (!byte_waiting(open)) {
        const int byte = open.backend->getch();
        if (byte < 0) return -1;
        const auto received = static_cast<std::uint8_t>(byte);
        push_received(open, std::span(&received, 1), host::clock().since_start());
    }
    return open.caller.take_byte();
}

// Where the caller's character set writes when the wire speaks the line's
// codec: each block is framed, then goes to the back-end.
class FramedOutput final : public CommBackend {
  public:
    explicit FramedOutput(OpenLine& open) : open_(open) {}
    void set_baud_rate(std::int32_t) override {}
    void set_data_format(int, int, int) override {}
    void set_fifo(int) override {}
    int getch() override { return -1; }
    int putch(int byte) override {
        const auto data = static_cast<std::uint8_t>(byte & 0xFF);
        write(std::span(&data, 1));
        return byte;
    }
    void write(std::span<const std::uint8_t> bytes) override {
        open_.wire.clear();
        open_.caller.frame(bytes, open_.wire);
        open_.backend->write(open_.wire);
        open_.wire.clear();
    }
    int key_pressed() override { return 0; }
    bool carrier() override { return open_.backend->carrier(); }
    void set_dtr(bool) override {}

  private:
    OpenLine& open_;
};

// Ports 1-4 as the drop file names them; a caller on a larger number would
// otherwise be left with no channel at all.
bool opens_channel(int port) {
    return (port >= 1 && port <= 4) || (port > 4 && OrbBaudRate != 0);
}

} // namespace

void set_comm_driver(CommDriver* replacement) {
    driver = replacement;
}

CommDriver* comm_driver() {
    return driver;
}

void comm_write(std::span<const std::uint8_t> bytes) {
    OpenLine* open = remote_line();
    if (!open) return;
    if (!open->caller.framed()) return write_in_caller_charset(*open->backend, bytes);
    FramedOutput framed(*open);
    write_in_caller_charset(framed, bytes);
}

void flush_comm_output() {
    if (line) line->backend->flush();
}

std::optional<host::Millis> carrier_look_interval() {
    OpenLine* open = remote_line();
    return open ? open->backend->carrier_look_interval() : std::nullopt;
}

CallerLine* read_caller_line(host::Millis now) {
    std::optional<host::Millis> known = now;
    return read_caller_line(known);
}

CallerLine* read_caller_line(std::optional<host::Millis>& now) {
    OpenLine* open = remote_line();
    if (!open) return nullptr;
    read_backend(*open, now);
    return &open->caller;
}

CallerLine* open_caller_line() {
    OpenLine* open = remote_line();
    return open ? &open->caller : nullptr;
}

void give_back_to_caller_line(std::span<const std::uint8_t> text) {
    if (line) line->caller.give_back(text, host::clock().since_start());
}

bool caller_channel_uses(int fd) {
    return line && line->backend->uses(fd);
}

} // namespace door

using door::OpenLine;
using door::remote_line;

int OrbDetectFOSSIL() {
    OrbFOSSIL = door::driver && door::driver->fossil_present() ? 1 : 0;
    return OrbFOSSIL;
}

void OrbCommOpen(int port) {
    if (port_open || !door::opens_channel(port) || !door::driver) return;
    std::unique_ptr<door::CommBackend> backend = door::driver->open(port, OrbFOSSIL != 0);
    if (!backend) return;
    OpenLine& open = door::line.emplace(std::move(backend));
    open.caller.start(open.wire); // sent with the door's first output
    open.backend->write(open.wire);
    open.wire.clear();
    port_open = 1;
}

void OrbCommClose() {
    if (!port_open) return;
    port_open = 0;
    door::line.reset();
}

void OrbCommSetPort(std::int32_t rate, int data_bits, int parity, int stop_bits) {
    if (!port_open) return;
    OrbCommSetBaudRate(rate);
    OrbCommSetDataFormat(data_bits, parity, stop_bits);
}

// Rate, format and FIFO act on the port whatever the session, as opening does.
void OrbCommSetBaudRate(std::int32_t rate) {
    if (rate != 0 && door::line) door::line->backend->set_baud_rate(rate);
}

void OrbCommSetDataFormat(int data_bits, int parity, int stop_bits) {
    if (door::line) door::line->backend->set_data_format(data_bits, parity, stop_bits);
}

void OrbCommSetFIFO(int trigger_level) {
    if (door::line) door::line->backend->set_fifo(trigger_level);
}

int OrbCommGetch() {
    OpenLine* open = remote_line();
    return open ? door::take_byte(*open) : 0;
}

int OrbCommPutch(int byte) {
    OpenLine* open = remote_line();
    if (!open) return 0;
    if (!open->caller.framed()) return door::put_in_caller_charset(*open->backend, byte);
    door::FramedOutput framed(*open);
    return door::put_in_caller_charset(framed, byte);
}

void OrbCommPuts(const char* text) {
    if (!remote_line() || !text) return;
    for (; *text; ++text) OrbCommPutch(static_cast<unsigned char>(*text));
}

int OrbCommKeyPressed() {
    OpenLine* open = remote_line();
    return open && door::byte_waiting(*open) ? 1 : 0;
}

// A hang-up signal reads as a lost carrier in a remote session, so every
// carrier test ends the session the way a dropped line would.
int OrbCommIsCarrier() {
    if (OrbBaudRate == 0) return 1;
    if (host::hangup_signalled()) return 0;
    OpenLine* open = remote_line();
    return !open || open->backend->carrier() ? 1 : 0;
}

void OrbCommSetDTR(int raise) {
    if (OpenLine* open = remote_line()) open->backend->set_dtr(raise != 0);
}
