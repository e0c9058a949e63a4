// STUB: input, session time, status line, file display, comm (local), waits. To be replaced.
#include <cstdlib>

#include "door/door.h"

int OrbGetch() { return 13; }
char* OrbGets(char* b, int) { b[0] = 0; return b; }
int OrbKeyPressed() { return 0; }
void OrbDisplayFile(const char*) {}
void OrbDisplayBreakableFile(const char*) {}
std::int16_t OrbTimeOn() { return 0; }
std::int16_t OrbTimeLeft() { return OrbMinutesLeft; }
void DrawStatusLine() {}
int SysopKey() { return 0; }
void ChatMode() {}
std::int16_t port_open = 0;
int OrbDetectFOSSIL() { return 0; }
void OrbCommOpen(int) {}
void OrbCommClose() {}
void OrbCommSetPort(std::int32_t, int, int, int) {}
void OrbCommSetBaudRate(std::int32_t) {}
void OrbCommSetDataFormat(int, int, int) {}
void OrbCommSetFIFO(int) {}
int OrbCommGetch() { return 0; }
int OrbCommPutch(int) { return 0; }
void OrbCommPuts(const char*) {}
int OrbCommKeyPressed() { return 0; }
int OrbCommIsCarrier() { return 1; }
void OrbCommSetDTR(int) {}
void OrbCommModemString(const char*) {}
void OrbHangUp() {}
int OrbDetectANSI() { return 1; }
int OrbDetectRIPScrip() { return 0; }
namespace door {
void end_program(int code) { std::exit(code); }
void set_end_hook(EndHook) {}
void before_wait() {}
void pause(host::Millis) {}
bool hangup_requested() { return false; }
void install_signal_handlers() {}
} // namespace door
