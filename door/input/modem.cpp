// Modem command strings, hang-up and the terminal queries, built only on
// the comm operations; a local session has no modem and answers at once.
#include "door/orb.h"

#include <chrono>
#include <string_view>

#include "door/session/wait.h"
#include "host/clock.h"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view ansi_query = "\x1B[6n\b \b\b \b\b \b\b \b";
constexpr std::string_view rip_query = "\x1B[!\b \b\b \b\b \b";
constexpr char hang_up_command[] = "~~~+++~~~ATH0^M";

bool local_session() {
    return OrbBaudRate == 0;
}

double seconds_since(host::Millis start) {
    return static_cast<double>((host::clock().since_start() - start).count()) / 1000.0;
}

// The waits poll the line; a millisecond between looks keeps them off the
// processor without slowing the answer.
void between_looks() {
    host::clock().sleep(1ms);
}

// The first received byte, or -1 when the time runs out. A lost carrier
// ends the program.
int WaitForReply(int seconds) {
    door::before_wait();
    const host::Millis start = host::clock().since_start();
    for (;;) {
        if (!OrbCommIsCarrier()) door::end_program(0, door::caller_gone_reason());
        if (OrbCommKeyPressed()) return OrbCommGetch();
        if (seconds_since(start) >= seconds) return -1;
        between_looks();
    }
}

void wait_for_no_carrier(int seconds) {
    door::before_wait();
    const host::Millis start = host::clock().since_start();
    while (OrbCommIsCarrier() && seconds_since(start) < seconds) between_looks();
}

void discard_input() {
    while (OrbCommIsCarrier() && OrbCommKeyPressed()) OrbCommGetch();
}

// Sends the query and takes the reply when its first byte is the expected
// one; any other first byte is left for the door's next read, with the rest.
int query_terminal(std::string_view query, int expected) {
    discard_input();
    for (char byte : query) OrbCommPutch(static_cast<unsigned char>(byte));
    if (WaitForReply(OrbBaudRate < 2400 ? 6 : 3) != expected) return 0;
    while (OrbCommIsCarrier() && WaitForReply(1) != -1) {
    }
    return 1;
}

// Carries out the command's step at p ("~" a pause, "^x" a control byte,
// anything else itself); returns where the next step starts.
const char* command_step(const char* p) {
    if (*p == '~') {
        door::pause(500ms);
        return p + 1;
    }
    if (*p == '^') {
        if (p[1] != 0) OrbCommPutch((static_cast<unsigned char>(p[1]) - 64) & 0xFF);
        door::pause(50ms);
        return p[1] != 0 ? p + 2 : p + 1;
    }
    OrbCommPutch(static_cast<unsigned char>(*p));
    door::pause(50ms);
    return p + 1;
}

} // namespace

void OrbCommModemString(const char* command) {
    if (local_session() || !command) return;
    for (const char* p = command; *p;) p = command_step(p);
}

void OrbHangUp() {
    if (local_session() || !OrbCommIsCarrier()) return;
    OrbCommSetDTR(0);
    wait_for_no_carrier(10);
    OrbCommSetDTR(1);
    if (!OrbCommIsCarrier()) return;
    OrbCommModemString(hang_up_command);
    wait_for_no_carrier(10);
}

int OrbDetectANSI() {
    return local_session() ? 1 : query_terminal(ansi_query, 0x1B);
}

int OrbDetectRIPScrip() {
    return local_session() ? 0 : query_terminal(rip_query, 'R');
}
