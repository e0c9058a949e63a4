// The comm operations. A local session (OrbBaudRate 0), and a remote one
// whose port could not be opened, get fixed answers; otherwise each call
// goes to the back-end opened for the port.
#include <memory>

#include "door/comm_backend.h"
#include "door/door.h"

std::int16_t port_open = 0;

namespace door {
namespace {

CommDriver* driver = nullptr;
std::unique_ptr<CommBackend> line;

// The back-end for byte-level calls, or nullptr for the local answers.
CommBackend* remote_line() {
    return OrbBaudRate != 0 ? line.get() : nullptr;
}

} // namespace

void set_comm_driver(CommDriver* replacement) {
    driver = replacement;
}

} // namespace door

using door::CommBackend;
using door::remote_line;

int OrbDetectFOSSIL() {
    OrbFOSSIL = door::driver && door::driver->fossil_present() ? 1 : 0;
    return OrbFOSSIL;
}

void OrbCommOpen(int port) {
    if (port_open || port < 1 || port > 4 || !door::driver) return;
    door::line = door::driver->open(port, OrbFOSSIL != 0);
    port_open = door::line ? 1 : 0;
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
    return backend ? backend->getch() : 0;
}

int OrbCommPutch(int byte) {
    CommBackend* backend = remote_line();
    return backend ? backend->putch(byte) : 0;
}

void OrbCommPuts(const char* text) {
    if (!remote_line() || !text) return;
    for (; *text; ++text) OrbCommPutch(static_cast<unsigned char>(*text));
}

int OrbCommKeyPressed() {
    CommBackend* backend = remote_line();
    return backend && backend->key_pressed() ? 1 : 0;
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
