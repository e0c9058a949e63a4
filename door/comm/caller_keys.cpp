#include "door/comm/caller_keys.h"

#include <algorithm>

#include "host/text.h"

namespace door {
namespace {

constexpr std::uint8_t escape = host::key::escape;

CursorReportTaker report_taker = nullptr;

// Enter and the keypad's characters keep their codes; keys without a
// character get the caller's form.
int as_caller_key(int key) {
    return is_extended_key(key) ? caller_key(key) : key;
}

// xterm's F3 with a modifier: ESC [ R, or ESC [ 1 ; 2-16 R.
bool is_modified_f3(std::span<const std::uint8_t> parameters) {
    if (parameters.empty()) return true;
    if (parameters.size() < 3 || parameters[0] != '1' || parameters[1] != ';') return false;
    int modifier = 0;
    for (const std::uint8_t byte : parameters.subspan(2)) {
        if (!host::is_digit(byte)) return false;
        modifier = modifier * 10 + (byte - '0');
        if (modifier > 16) return false;
    }
    return modifier >= 2;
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

bool take_cursor_report(std::span<const std::uint8_t> sequence) {
    if (sequence.size() < 3 || sequence[0] != escape || sequence[1] != '[' ||
        sequence.back() != 'R')
        return false;
    const std::span<const std::uint8_t> parameters = sequence.subspan(2, sequence.size() - 3);
    if (!std::all_of(parameters.begin(), parameters.end(),
                     [](std::uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }))
        return false;
    if (!report_taker) return !is_modified_f3(parameters);
    report_taker(sequence);
    return true;
}

void await_cursor_reports(CursorReportTaker taker) {
    report_taker = taker;
}

} // namespace door
