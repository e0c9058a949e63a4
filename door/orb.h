#pragma once
// Orb: the door library. The session record, the console operations the
// application uses, and the comm, modem and time operations under them.
#include <cstdint>

// ---- The session record -------------------------------------------------
constexpr int orb_field_size = 81; // 80 characters and the terminator

extern char OrbUserName[orb_field_size];
extern char OrbUserFirstName[orb_field_size];
extern char OrbDoorName[orb_field_size];
extern char OrbCityState[orb_field_size];
extern char OrbPhoneNumber[orb_field_size];
extern char OrbBBSName[orb_field_size];
extern char OrbSysopName[orb_field_size];
extern char OrbAlias[orb_field_size];

extern std::int16_t OrbAnsiColor; // 1: the caller's terminal takes ANSI
extern std::int16_t OrbSecurityLevel;
extern std::int16_t OrbMinutesLeft; // allowance counted from logon
extern std::int16_t OrbNode;
extern std::int16_t OrbErrorCorrecting;
extern std::int16_t OrbNonStandardIRQ; // 0: the port's standard line
extern std::int16_t OrbFOSSIL;         // 1: the buffered, driver-managed back-end
extern std::int16_t OrbSerialPort;     // 1-4 opens a port
extern std::int32_t OrbBaudRate;       // 0: local session
extern std::int32_t OrbLockedBaudRate; // 0: not locked

extern void (*OrbDropToDOS)(); // when set, called instead of the shell

extern char doorfilepath[257];  // drop-file directory, ending in "/"
extern std::int16_t statusline; // 0 suppresses the status line
extern std::uint16_t help;      // non-zero: status line shows the sysop keys
extern std::int16_t chat;       // non-zero while a chat runs

// ---- Start-up -----------------------------------------------------------
// Who the application is, told before OrbInitialize: its program name (for
// the usage text when argv[0] is missing), the line --version prints, and
// the session log's file name in the working directory.
void OrbSetApplication(const char* name, const char* version, const char* log_file);
// Lines the usage text (--help) shows after the door's own: the
// application's subcommands.
void OrbSetUsage(const char* more);
void OrbInitialize(int argc, char** argv);
// Non-zero when the session is a local logon (LOCAL on the command line):
// the sysop at the console.
int OrbLocalLogon();

// ---- Optional settings --------------------------------------------------
// Lines 7 on of the configuration file may set NAME=VALUE. The application
// declares its own names before OrbInitialize, each with a check that
// returns non-zero for a value it accepts; start-up ends on an unknown name
// or a refused value. OrbDeclareSetting returns 0 for a name that is not
// upper-case letters, digits and "_" or that is already known.
using OrbSettingCheck = int (*)(const char* value);
int OrbDeclareSetting(const char* name, OrbSettingCheck check);
// The value as the file gives it, blanks around it removed; nullptr when the
// file does not set the name.
const char* OrbSetting(const char* name);

// ---- Output and colour --------------------------------------------------
// The PC palette, by name, for OrbSetColor: foregrounds 0-15, backgrounds 0-7.
namespace palette {
constexpr int black = 0, blue = 1, green = 2, cyan = 3, red = 4, magenta = 5, brown = 6,
              light_grey = 7, dark_grey = 8, light_blue = 9, light_green = 10, light_cyan = 11,
              light_red = 12, light_magenta = 13, yellow = 14, white = 15;
// A cell attribute: background in the high nibble.
constexpr int attribute(int foreground, int background) {
    return background << 4 | foreground;
}
} // namespace palette
void OrbPutch(int character);
void OrbPuts(const char* text);
int OrbPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OrbSetColor(int foreground, int background);
int OrbGetForeground();
int OrbGetBackground();
void OrbClrScr();
void OrbGotoXY(int column, int row);
void OrbBeepRemote();

char* ibmtoansi(int attribute, char* out); // out holds at least 15 bytes
int SetTextAttribute(int attribute, int parameter);
int bindigit(int character);
char* StrChar(char* text, int character);

// ---- Input --------------------------------------------------------------
int OrbGetch();
char* OrbGets(char* buffer, int size);
int OrbKeyPressed();

// ---- File display -------------------------------------------------------
void OrbDisplayFile(const char* path);
void OrbDisplayBreakableFile(const char* path);

// ---- Session time -------------------------------------------------------
std::int16_t OrbTimeOn();
std::int16_t OrbTimeLeft();

// ---- Comm port ----------------------------------------------------------
int OrbDetectFOSSIL();
void OrbCommOpen(int port);
void OrbCommClose();
void OrbCommSetPort(std::int32_t rate, int data_bits, int parity, int stop_bits);
void OrbCommSetBaudRate(std::int32_t rate);
void OrbCommSetDataFormat(int data_bits, int parity, int stop_bits);
void OrbCommSetFIFO(int trigger_level);
int OrbCommGetch();
int OrbCommPutch(int byte);
void OrbCommPuts(const char* text);
int OrbCommKeyPressed();
int OrbCommIsCarrier();
void OrbCommSetDTR(int raise);

// ---- Modem control and terminal detection -------------------------------
void OrbCommModemString(const char* command);
void OrbHangUp();
int OrbDetectANSI();
int OrbDetectRIPScrip();

// ---- The sysop's console on any terminal ---------------------------------
// `pollwick who` and `pollwick watch`: run instead of a session, before
// OrbInitialize, with the words after the subcommand's name; each returns
// the exit code.
int OrbWho(int argc, char** argv);
int OrbWatch(int argc, char** argv);
