#include "door/callerkeys.h"

#include <algorithm>

#include "door/caller_line.h"
#include "door/charset_probe.h"
#include "door/comm.h"

namespace door {
namespace {

constexpr std::uint8_t escape = host::key::escape;

// Enter and the keypad's characters keep their codes; keys without a
// character get the caller's form.
int as_caller_key(int key) {
    return is_extended_key(key) ? caller_key(key) : key;
}

} // namespace

// A sequence broken off is dropped whole when settled, so none of it reaches
// a line the caller types; a lone Escape is the Escape key.
host::Decoded decode_caller_key(std::span<const std::uint8_t> bytes, bool settle) {
    using host::Match;
    if (bytes.empty()) return {Match::partial, 0, 0};
    if (bytes[0] != escape) return {Match::complete, bytes[0], 1};
    const host::Decoded d = host::match_sequence(bytes);
    if (d.match == Match::complete) {
        // A cursor-position report is the probe's, whenever it comes.
        const bool report = take_cursor_report(bytes.first(d.used));
        return {Match::complete, d.key != 0 && !report ? as_caller_key(d.key) : 0, d.used};
    }
    if (d.match == Match::none) return {Match::complete, escape, 1}; // then what follows as typed
    if (!settle) return d;
    if (bytes.size() == 1) return {Match::complete, escape, 1};
    return {Match::complete, 0, bytes.size()};
}

bool caller_key_waiting() {
    CallerLine* line = read_caller_line();
    return line && line->key_waiting(host::clock().since_start());
}

// 0 when no key is waiting: every caller asks caller_key_waiting first.
int take_caller_key() {
    CallerLine* line = read_caller_line();
    return line ? line->take_key(host::clock().since_start()) : 0;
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
