#pragma once
// Start-up and shut-down: the configuration file, start-up messages and
// failures, the exit routine.

namespace door {
// Start-up text (code page 437) on standard output, flushed at once.
void startup_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A start-up failure: its message, then exit code 1 (DoorExit is not yet registered).
[[noreturn]] void startup_failure(const char* format, ...) __attribute__((format(printf, 1, 2)));
// What OrbLocalLogon answers; ReadConfig sets it, tests too.
void set_local_logon(bool local);
// The command line as OrbInitialize keeps it for ReadConfig.
void keep_arguments(int argc, char** argv);
// OrbUserFirstName: OrbUserName up to its first blank.
void derive_first_name();
// An exhausted heap's message, logged and shown on standard error unless
// the caller is there; the program then ends with code 1.
void report_window_failure(const char* message);
} // namespace door

void ReadConfig();
void DoorExit();
