// The comm operations. A local session (OrbBaudRate 0), and a remote one
// whose port could not be opened, get fixed answers; otherwise each call
// goes to the back-end opened for the port.
#include "door/comm.h"

#include <memory>

#include "door/callerkeys.h"
#include "door/charset.h"
#include "door/orb.h"
#include "door/wait.h"

std::int16_t port_open = 0;

namespace door {
namespace {

constexpr int carriage_return = 13;
constexpr int line_feed = 10;

CommDriver* driver = nullptr;
std::unique_ptr<CommBackend> line;

// Terminals send Enter as CR, CR LF, CR NUL or a lone LF: each is one key
// 13. The LF or NUL that completes a pair is dropped, even when it comes in
// a later read, so it never lands in a line the caller types.
struct ReceivedKeys {
    std::optional<int> held; // taken from the back-end, not yet handed out
    bool after_cr = false;   // the last byte handed out was a CR
};
ReceivedKeys received;

// The back-end for byte-level calls, or nullptr for the local answers.
CommBackend* remote_line() {
    return OrbBaudRate != 0 ? line.get() : nullptr;
}

// True for the byte that pairs with the CR just handed out; any byte ends
// the pairing.
bool completes_enter(int byte) {
    bool pairs = received.after_cr && (byte == line_feed || byte == 0);
    received.after_cr = false;
    return pairs;
}

// The next byte in code page 437, from what the caller's character set gave.
std::optional<int> next_text_byte(CommBackend& backend) {
    ReceivedText& text = received_text();
    while (!text.ready() && backend.key_pressed())
        text.push(static_cast<std::uint8_t>(backend.getch()));
    if (!text.ready()) return std::nullopt;
    return text.pop();
}

bool hold_next_key(CommBackend& backend) {
    while (!received.held) {
        std::optional<int> byte = next_text_byte(backend);
        if (!byte) break;
        if (!completes_enter(*byte)) received.held = *byte;
    }
    return received.held.has_value();
}

// Without a key held, the back-end's own getch answers: a FOSSIL waits, the
// direct back-end's empty ring gives -1, which is no byte to decode.
int take_key(CommBackend& backend) {
    while (!hold_next_key(backend)) {
        const int byte = backend.getch();
        if (byte < 0) return -1;
        received_text().push(static_cast<std::uint8_t>(byte));
    }
    int byte = *received.held;
    received.held.reset();
    return byte;
}

int hand_out(int byte) {
    if (byte < 0) return byte;
    received.after_cr = byte == carriage_return;
    return byte == line_feed ? carriage_return : byte;
}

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
    if (CommBackend* backend = remote_line()) write_in_caller_charset(*backend, bytes);
}

void flush_comm_output() {
    if (line) line->flush();
}

std::optional<host::Millis> carrier_look_interval() {
    CommBackend* backend = remote_line();
    return backend ? backend->carrier_look_interval() : std::nullopt;
}

} // namespace door

using door::CommBackend;
using door::remote_line;

int OrbDetectFOSSIL() {
    OrbFOSSIL = door::driver && door::driver->fossil_present() ? 1 : 0;
    return OrbFOSSIL;
}

void OrbCommOpen(int port) {
    if (port_open || !door::opens_channel(port) || !door::driver) return;
    door::received = {};
    door::received_text().clear();
    door::reset_caller_keys();
    door::line = door::driver->open(port, OrbFOSSIL != 0);
    port_open = door::line ? 1 : 0;
}

void OrbCommClose() {
    if (!port_open) return;
    port_open = 0;
    door::line.reset();
    door::received = {};
    door::received_text().clear();
    door::reset_caller_keys();
}

void OrbCommSetPort(std::int32_t rate, int data_bits, int parity, int stop_bits) {
    if (!port_open) return;
    OrbCommSetBaudRate(rate);
    OrbCommSetDataFormat(data_bits, parity, stop_bits);
}

// Rate, format and FIFO act on the port whatever the session, as opening does.
void OrbCommSetBaudRate(std::int32_t rate) {
    if (rate != 0 && door::line) door::line->set_baud_rate(rate);
}

void OrbCommSetDataFormat(int data_bits, int parity, int stop_bits) {
    if (door::line) door::line->set_data_format(data_bits, parity, stop_bits);
}

void OrbCommSetFIFO(int trigger_level) {
    if (door::line) door::line->set_fifo(trigger_level);
}

int OrbCommGetch() {
    CommBackend* backend = remote_line();
    return backend ? door::hand_out(door::take_key(*backend)) : 0;
}

int OrbCommPutch(int byte) {
    CommBackend* backend = remote_line();
    return backend ? door::put_in_caller_charset(*backend, byte) : 0;
}

void OrbCommPuts(const char* text) {
    if (!remote_line() || !text) return;
    for (; *text; ++text) OrbCommPutch(static_cast<unsigned char>(*text));
}

int OrbCommKeyPressed() {
    CommBackend* backend = remote_line();
    return backend && door::hold_next_key(*backend) ? 1 : 0;
}

// A hang-up signal reads as a lost carrier in a remote session, so every
// carrier test ends the session the way a dropped line would.
int OrbCommIsCarrier() {
    if (OrbBaudRate == 0) return 1;
    if (door::hangup_requested()) return 0;
    CommBackend* backend = remote_line();
    return !backend || backend->carrier() ? 1 : 0;
}

void OrbCommSetDTR(int raise) {
    if (CommBackend* backend = remote_line()) backend->set_dtr(raise != 0);
}
