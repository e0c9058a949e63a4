#pragma once
#include <string>
// Start-up messages and failures, for start-up and the readers it calls
// (command line, drop files, text lines) alike.

namespace door {
// Start-up text (code page 437) on standard output, flushed at once.
void startup_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A start-up failure: its message, then exit code 1 (DoorExit is not yet registered).
[[noreturn]] void startup_failure(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A start-up message without its bullet, "ERROR:", bells, line ends and
// closing "!": its words alone, for a log or a report.
std::string plain_startup_message(std::string text);
} // namespace door
