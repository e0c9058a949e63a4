// How the door waits and how it ends: the sysop's screen is brought up to
// date before every wait, and every end goes through the exit list.
#include <cstdlib>

#include "door/comm_backend.h"
#include "door/door.h"
#include "door/sessionlog.h"
#include "host/signals.h"
#include "screen/video.h"

namespace door {
namespace {
EndHook end_hook = nullptr;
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

void before_wait() {
    UIShow();
    flush_comm_output();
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
