#pragma once
// The door library's own state and procedures, shared between its files
// but not part of what the application uses.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "door/orb.h"
#include "host/clock.h"
#include "host/fd.h"

// ---- Start-up and shut-down ---------------------------------------------
void ReadConfig();
void DoorExit();

// The drop-file readers: each fills the session record or ends the program.
void ReadDoorSys();
void ReadPCBoard();
void ReadSFDoors();
void ReadDorInfo();
void ReadCallInfo();
void ReadTriBBS();
void ReadChainTxt();
void ReadDoor32Sys();
// Removes the blanks (only 0x20) at both ends of text, in place.
void TrimSpaces(char* text);

namespace door {
// Start-up text (code page 437) on standard output, flushed at once.
void startup_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A start-up failure: its message, then exit code 1 (DoorExit is not yet registered).
[[noreturn]] void startup_failure(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The command line as OrbInitialize keeps it for ReadConfig.
void keep_arguments(int argc, char** argv);
// OrbUserFirstName: OrbUserName up to its first blank.
void derive_first_name();
// An exhausted heap's message, logged and shown on standard error unless
// the caller is there; the program then ends with code 1.
void report_window_failure(const char* message);

// DOOR32.SYS's connection lines, for choosing the caller's channel.
struct Door32Transport {
    std::int32_t comm_type = 0; // 0 local or standard input/output, 1 serial, 2 telnet socket
    std::int32_t handle = -1;   // descriptor number; -1 or 0 for none
    std::string package;        // the BBS package's name and version
};
// Empty until ReadDoor32Sys has read a whole file.
const std::optional<Door32Transport>& door32_transport();

// The command line's --dropfile: a directory stands in for the drop-file
// directory, a file is the drop file itself whatever its name. Empty: none.
void set_dropfile_override(std::string_view path);
} // namespace door

// ---- Reader state and line reader ---------------------------------------
using host::FilePtr;

extern char gfilename[256];
extern char gline[256];
extern FilePtr gfile;

char* ReadLine(std::FILE* stream, char* buffer, int size);
char* NextLine();
int FileExists(const char* name);

// Number rule of the command line and the text files.
std::int32_t door_number(const char* text);

// ---- Session time ---------------------------------------------------------
extern std::uint16_t timeonh, timeonm, timeons;
// Time of day in whole seconds since midnight, from host::clock().
std::int32_t seconds_of_day();

// ---- Console output -------------------------------------------------------
namespace door {
// OrbPutch for each byte of text, in order, handed down as one block.
void put_text(std::span<const std::uint8_t> text);
} // namespace door

// ---- Local emulator -------------------------------------------------------
extern int crow, ccol;
void LocalPutch(int character);
void LocalPuts(const char* text);
void LocalSetColor(int foreground, int background);
// Reads one parameter starting at buffer position; returns the position after it.
int ParseNumber(int position, int* value);

// ---- Status line, sysop keys, chat ----------------------------------------
void DrawStatusLine();
int SysopKey();
void ChatMode();
// Alt+D: the sysop's shell, with the screen saved and repainted around it.
void DropToDOS();

// ---- Comm driver ----------------------------------------------------------
extern std::int16_t port_open;

namespace door {

// How the program ends from inside the door: the session log's end line
// with the reason (door/sessionlog.h), then the normal exit path, so the
// exit list runs. Tests may replace the exit.
[[noreturn]] void end_program(int code, std::string_view reason);
using EndHook = void (*)(int code);
void set_end_hook(EndHook hook); // nullptr: std::exit
// Why a carrier test failed: a hang-up or termination signal, or the line.
std::string_view caller_gone_reason();

// Everything the door does before it waits: the caller's output sent and
// the sysop's screen shown.
void before_wait();
// The idle period of an OrbGetch wait, in whole seconds.
constexpr std::int32_t idle_period_seconds = 60;
// How long the key wait may sleep before a watchdog has something to do:
// the end of the idle period begun at idle_start (seconds since midnight),
// the next change of the minutes on, midnight, or the next carrier look.
host::Millis until_next_watchdog(std::int32_t idle_start);
// A wait of the door's own (the pauses of the watchdogs and the exit).
void pause(host::Millis duration);

// Set by SIGHUP and SIGTERM; the next carrier test treats it as a hang-up.
bool hangup_requested();
void install_signal_handlers();

} // namespace door
