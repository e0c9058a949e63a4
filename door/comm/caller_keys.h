#pragma once
// The caller's keys: the bytes a terminal sends for its cursor and editing
// keys, decoded into key codes however the bytes are split across reads.
#include <cstdint>
#include <span>

#include "host/clock.h"
#include "host/keys.h"

namespace door {

// A caller's extended key is its scan code in the high byte over a zero low
// byte, as the PC BIOS reports one: the menu and the yes/no questions look
// at the low byte only, and no letter can be read into it. The local
// keyboard keeps 256 + scan code.
constexpr int caller_key(int local_key) {
    return (local_key - host::key::extended) << 8;
}

namespace caller_keys {
constexpr int up = caller_key(host::key::up);
constexpr int down = caller_key(host::key::down);
constexpr int left = caller_key(host::key::left);
constexpr int right = caller_key(host::key::right);
constexpr int home = caller_key(host::key::home);
constexpr int end = caller_key(host::key::end);
constexpr int page_up = caller_key(host::key::page_up);
constexpr int page_down = caller_key(host::key::page_down);
constexpr int insert = caller_key(host::key::insert);
constexpr int del = caller_key(host::key::del);
} // namespace caller_keys

// Local or caller's: a key without a character.
constexpr bool is_extended_key(int key) {
    return key >= host::key::extended;
}

constexpr int delete_character = 127; // what terminals send for Backspace

// Keys that take back the last character of a line the caller or the sysop
// types: Backspace as 8 or 127, and Delete from either side.
constexpr bool is_erase_key(int key) {
    return key == host::key::backspace || key == delete_character || key == host::key::del ||
           key == caller_keys::del;
}

// How long a begun escape sequence waits for its next byte before a lone
// Escape is settled. A network or a slow serial line may split a sequence;
// a quarter second covers a round trip across the world, while no one types
// Escape and a bracket that fast.
constexpr host::Millis caller_escape_wait{250};
// A congested link may hold the rest of a cursor key back for longer: a "["
// or "O" that begins a sequence's tail this soon after a lone Escape is
// dropped with its tail, never typed.
constexpr host::Millis caller_late_tail{1000};

// The first key of a caller's bytes (code page 437 after the Enter rule):
// a character as itself, a known sequence as the caller's key code, an
// unknown or broken-off one swallowed (key 0).
host::Decoded decode_caller_key(std::span<const std::uint8_t> bytes, bool settle);

// Bytes (after telnet, the character set and the Enter rule) in, keys out.
class CallerKeyDecoder : public host::KeyDecoder {
  public:
    CallerKeyDecoder()
        : KeyDecoder(decode_caller_key, {caller_escape_wait, caller_late_tail, true}) {}
    using KeyDecoder::push;
    void push(std::uint8_t byte, host::Millis now) { push(std::span(&byte, 1), now); }
};

// Whether sequence, a whole escape sequence, is a cursor-position report
// (ESC [ ... R), which is then never a key. While the start-up probe still
// awaits answers each report goes to its taker; otherwise xterm's modified
// F3 (ESC [ 1 ; 2-16 R) stays a key.
bool take_cursor_report(std::span<const std::uint8_t> sequence);
using CursorReportTaker = void (*)(std::span<const std::uint8_t> report);
void await_cursor_reports(CursorReportTaker taker); // nullptr: none awaited

} // namespace door
