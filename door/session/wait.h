#pragma once
// Waiting and ending: the exit path, the watchdogs' timing, the door's pauses
// and the hang-up signals.
#include <cstdint>
#include <string_view>

#include "host/clock.h"

namespace door {

// How the program ends from inside the door: the session log's end line
// with the reason (door/session/session_log.h), then the normal exit path, so the
// exit list runs. Tests may replace the exit.
[[noreturn]] void end_program(int code, std::string_view reason);
using EndHook = void (*)(int code);
void set_end_hook(EndHook hook); // nullptr: std::exit
// Why a carrier test failed: a hang-up or termination signal, or the line.
std::string_view caller_gone_reason();

// Everything the door does before it waits: the caller's output sent and
// the sysop's screen shown.
void before_wait();
// The same before a wait for a key: the caller's bytes go out at once, but
// in a remote session the sysop's screen is shown only when it is a frame
// old (40 ms) or input has then been quiet for a moment; a key that comes
// first is taken first, so a key typed right behind another never waits for
// a paint. True when input came meanwhile, so that the wait can be skipped.
bool before_key_wait();
// True when before_key_wait will wait for input before it paints, so that
// its poll can answer the first look for a key.
bool key_wait_looks_first();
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
