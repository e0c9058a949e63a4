// Every key the door reads, and the watchdogs that run while it waits: the
// carrier, the idle limit and the caller's time.
#include "door/orb.h"

#include <chrono>
#include <cstring>
#include <string_view>

#include "door/comm/caller_key_queue.h"
#include "door/comm/caller_keys.h"
#include "door/comm/comm.h"
#include "door/input/sysop_keys.h"
#include "door/output/status_line.h"
#include "door/session/session.h"
#include "door/session/session_log.h"
#include "door/session/wait.h"
#include "host/clock.h"
#include "host/keys.h"
#include "screen/sysop_console.h"
#include "tasker/slice.h"

namespace {

using namespace std::chrono_literals;

using door::idle_period_seconds;
constexpr int idle_periods = 3;

enum class KeyFrom { nowhere, sysop, caller };

// The sysop's keyboard first, as it always wins.
KeyFrom key_waiting() {
    if (UIKeyPressed()) return KeyFrom::sysop;
    if (door::remote_session() && door::caller_key_waiting()) return KeyFrom::caller;
    return KeyFrom::nowhere;
}

// A hang-up signal ends a local session too; in a remote one it reads as a
// lost carrier.
void end_if_caller_gone() {
    if (door::hangup_requested() || (door::remote_session() && !OrbCommIsCarrier()))
        door::end_program(0, door::caller_gone_reason());
}

[[noreturn]] void expire(const char* message, std::string_view reason) {
    OrbSetColor(palette::yellow, palette::black);
    OrbPrintf("%s", message);
    door::pause(1000ms);
    door::end_program(0, reason);
}

// One idle allowance: returns where a key is waiting, or ends the program.
KeyFrom wait_for_key() {
    door::flush_comm_output(); // the echo of the last key before anything else
    std::int32_t start = seconds_of_day();
    door::draw_status_line(door::time_on_at(start));
    end_if_caller_gone();
    // Right after an echo the next key has seldom come: the key wait's own
    // poll looks for it (and for the sysop's keys) instead of a read and a
    // poll of their own; bytes already read are still taken first.
    if (door::remote_session() && door::key_wait_looks_first()) host::leave_looks_to_next_wait();
    int periods = 0;
    KeyFrom from;
    for (bool first = true; (from = key_waiting()) == KeyFrom::nowhere; first = false) {
        end_if_caller_gone();
        // The first look follows the start at once; a key found after a
        // wait is taken with no look at the clock.
        const std::int32_t seen = first ? start : seconds_of_day();
        std::int32_t now = seen;
        if (now < start) now += 86400; // midnight has passed
        if (now - start > idle_period_seconds) {
            DrawStatusLine();
            start = seconds_of_day();
            if (++periods == idle_periods)
                expire("\nKeyboard input time has expired!\n", door::end_reason::idle_limit);
        }
        if (door::time_left_at(seen) < 1)
            expire("\nSorry, your time has expired!\n", door::end_reason::time_used_up);
        if (!door::before_key_wait())
            tasker::timeslice_for(door::within_escape_wait(door::until_next_watchdog(start)));
    }
    return from;
}

// What a line keeps: a control byte or DEL stored in a booth's text would
// reach every later reader's terminal as a command (ESC c resets it), and an
// extended key has no character. An Alt+letter sent as ESC and the letter
// is therefore the letter alone.
constexpr bool is_text_key(int key) {
    return key >= 32 && key < 256 && key != door::delete_character;
}

// The next key from either side.
int read_key() {
    for (;;) {
        if (wait_for_key() == KeyFrom::caller) return door::take_caller_key();
        // A local key the sysop keys have taken starts a fresh allowance.
        if (int key = SysopKey()) return key;
    }
}

} // namespace

// A key read alone is a hot key: the Enter a line-mode client sent with it
// is not the answer to whatever the door asks next. In a chat every key is
// text, Enters included.
int OrbGetch() {
    const int key = read_key();
    if (chat == 0) door::drop_enter_behind_caller_key();
    return key;
}

char* OrbGets(char* buffer, int size) {
    if (size < 1) return buffer; // no room even for the terminator
    buffer[0] = 0;
    for (;;) {
        int key = read_key();
        std::size_t length = std::strlen(buffer);
        if (door::is_erase_key(key)) {
            if (length == 0) continue;
            buffer[length - 1] = 0;
            OrbPuts("\b \b");
        } else if (key == host::key::enter) {
            OrbPutch(10);
            return buffer;
        } else if (is_text_key(key) && length < static_cast<std::size_t>(size - 1)) {
            StrChar(buffer, key);
            OrbPutch(key);
        }
    }
}

int OrbKeyPressed() {
    if (UIKeyPressed()) return 1;
    return door::remote_session() && door::caller_key_waiting() ? 1 : 0;
}
