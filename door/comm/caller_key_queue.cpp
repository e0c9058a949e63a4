#include "door/comm/caller_key_queue.h"

#include <algorithm>
#include <optional>

#include "door/comm/caller_line.h"
#include "door/comm/comm.h"

namespace door {

// A line that holds nothing needs the time only for what a read brings.
bool caller_key_waiting() {
    CallerLine* open = open_caller_line();
    if (!open) return false;
    std::optional<host::Millis> now;
    if (!open->holds_nothing()) now = host::clock().since_start();
    read_caller_line(now);
    return now && open->key_waiting(*now);
}

// 0 when no key is waiting: every caller asks caller_key_waiting first,
// which has mostly decoded the key already.
int take_caller_key() {
    CallerLine* open = open_caller_line();
    if (open && open->key_decoded()) return open->take_decoded_key();
    const host::Millis now = host::clock().since_start();
    CallerLine* line = read_caller_line(now);
    return line ? line->take_key(now) : 0;
}

void drop_enter_behind_caller_key() {
    if (CallerLine* line = open_caller_line()) line->drop_enter_behind_key();
}

host::Millis within_escape_wait(host::Millis longest) {
    CallerLine* line = open_caller_line();
    const std::optional<host::Millis> due = line ? line->deadline() : std::nullopt;
    if (!due) return longest;
    return std::clamp(*due - host::clock().since_start(), host::Millis{0}, longest);
}

void reset_caller_keys() {
    if (CallerLine* line = open_caller_line()) line->clear();
}

} // namespace door
