#pragma once
// The session log in the working directory: one line when a session starts
// and one when it ends, for the sysop's tail and grep. Every node appends to
// the same file, each line whole in one write. Logging never fails a
// session: when the file cannot be written the line is dropped, and the
// sysop is told once (report_unwritable_log).
//
//   1996-12-21 06:12:00 node 1 pid 4242 start "Dee Caller" channel socket 5 (why)
//   1996-12-21 06:40:12 node 1 pid 4242 end "Dee Caller" reason quit exit 0
//
// Lines end in a line feed alone. The caller's name comes from OrbUserName
// and the node from OrbNode. Control bytes in any text become '?', a double
// quote in the name becomes a single one, and bytes above 127 are written as
// the UTF-8 of their code page 437 glyphs.
#include <string_view>

namespace door {

// The reasons a session's end is logged with, as the manual lists them.
namespace end_reason {
constexpr std::string_view quit = "quit";
constexpr std::string_view carrier_lost = "carrier lost";
constexpr std::string_view idle_limit = "idle limit";
constexpr std::string_view time_used_up = "time used up";
constexpr std::string_view sysop_ended = "ended by the sysop";
constexpr std::string_view hangup_signal = "hang-up or termination signal";
constexpr std::string_view out_of_memory = "not enough memory to open a window";
} // namespace end_reason

// channel: where the caller is ("stdio", "socket 5", "serial /dev/ttyS0",
// "local"); reason: why that channel was chosen (may be empty).
void log_session_start(std::string_view channel, std::string_view reason);

// A line about the session between its start and its end, such as a
// change of the caller's character set: "note" and the text.
void log_session_note(std::string_view text);

// The first end after a start is written; later ones, and one before any
// start, are dropped, so the exit path may call this from every end without
// doubling the line.
void log_session_end(std::string_view reason, int code);

// From here on a start-up failure is logged as an end line whose reason
// is "start refused: " and the failure's message, so that a door whose BBS
// gives it no terminal leaves the sysop its reason. Armed once the door's
// configuration is read, never by `pollwick check`, which reads it too.
void log_startup_failures();
// That end line, when armed; message in plain words (plain_startup_message).
void log_startup_failure(std::string_view message);

// A log of the door's directory (pollwick.log, error.log) could not be
// written, for error (an errno value). The first time in a session this
// says so, naming the directory and the error, on standard error (unless
// that is the caller's channel) and in syslog (LOG_USER); later calls are
// quiet. errno is kept.
void report_unwritable_log(std::string_view log_name, int error);

// Where that report goes instead, for tests (nullptr: standard error and
// syslog), and the report armed again.
using LogFailureSink = void (*)(std::string_view message);
void set_log_failure_sink(LogFailureSink sink);

} // namespace door
