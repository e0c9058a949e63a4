#pragma once
// Start-up and shut-down: the configuration file, the exit routine.

#include <string>
#include <string_view>

namespace door {
// What OrbLocalLogon answers; ReadConfig sets it, tests too.
void set_local_logon(bool local);
// The command line as OrbInitialize keeps it for ReadConfig.
void keep_arguments(int argc, char** argv);
// ReadConfig in two steps. The configuration file the kept command line
// names: lines 1-6 into the session record, the settings from line 7 on;
// gives line 1, the BBS type keyword. Ends the program on every fault.
std::string read_configuration();
bool known_bbs_type(std::string_view keyword);
// The drop file that keyword selects, read into the session record from
// doorfilepath (or --dropfile), or the end of the program.
void read_drop_file(std::string_view keyword);
// Line 6 as read_configuration found it.
const std::string& configured_serial_line();
// OrbUserFirstName: OrbUserName up to its first blank.
void derive_first_name();
// An exhausted heap's message, logged and shown on standard error unless
// the caller is there; the program then ends with code 1.
void report_window_failure(const char* message);
} // namespace door

void ReadConfig();
void DoorExit();
