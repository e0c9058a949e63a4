// How the door waits and how it ends: the sysop's screen is brought up to
// date before every wait, and every end goes through the exit list.
#include "door/session/wait.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "door/comm/comm.h"
#include "door/orb.h"
#include "door/output/output.h"
#include "door/session/session.h"
#include "door/session/session_log.h"
#include "host/signals.h"
#include "screen/sysop_console.h"

namespace door {
namespace {
EndHook end_hook = nullptr;
// How long input must rest before a screen shown less than a frame ago is
// shown again.
constexpr host::Millis quiet_moment{10};
} // namespace

void end_program(int code, std::string_view reason) {
    log_session_end(reason, code);
    if (end_hook) end_hook(code);
    std::exit(code);
}

std::string_view caller_gone_reason() {
    return hangup_requested() ? end_reason::hangup_signal : end_reason::carrier_lost;
}

void set_end_hook(EndHook hook) {
    end_hook = hook;
}

// The caller's bytes go first: painting the sysop's terminal takes longer
// than the write, and the caller is the one waiting for an echo.
void before_wait() {
    output_rests();
    flush_comm_output();
    UIShow();
}

bool key_wait_looks_first() {
    return OrbBaudRate != 0 && !screen::show_due();
}

bool before_key_wait() {
    output_rests();
    flush_comm_output();
    // In a local session the sysop's screen is the echo itself. Looks left
    // to this wait are made before any paint, even one that fell due since.
    if (OrbBaudRate != 0 && (host::looks_left_to_next_wait() || !screen::show_due())) {
        host::clock().wait_for_input(quiet_moment);
        if (host::input_at_last_wait()) return true;
    }
    UIShow();
    return false;
}

host::Millis until_next_watchdog(std::int32_t idle_start) {
    constexpr std::int32_t day = 86400;
    const host::LocalTime t = host::clock().now();
    const std::int32_t now = t.hour * 3600 + t.minute * 60 + t.second;
    auto since = [now](std::int32_t start) {
        const std::int32_t s = now - start;
        return s < 0 ? s + day : s;
    };
    // The idle period ends once more than its seconds have passed; the
    // minutes on (and so the time left) change each whole minute from logon.
    const std::int32_t idle_due = idle_period_seconds + 1 - since(idle_start);
    const std::int32_t minute_due = 60 - since(timeonh * 3600 + timeonm * 60 + timeons) % 60;
    const std::int32_t due = std::max(1, std::min({idle_due, minute_due, day - now}));
    host::Millis wait{static_cast<std::int64_t>(due) * 1000 - t.millisecond};
    if (const std::optional<host::Millis> look = carrier_look_interval())
        wait = std::min(wait, *look);
    return std::max(wait, host::Millis{0});
}

// Once the caller is gone nobody is left to see what a pause is for, and a
// BBS that signals a hang-up kills the door a moment later.
void pause(host::Millis duration) {
    before_wait();
    if (hangup_requested() || !OrbCommIsCarrier()) return;
    host::clock().sleep(duration);
}

bool hangup_requested() {
    return host::hangup_signalled();
}

void install_signal_handlers() {
    host::install_signal_handlers();
}

} // namespace door
