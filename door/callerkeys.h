#pragma once
// The caller's keys: the bytes a terminal sends for its cursor and editing
// keys, decoded into key codes however the bytes are split across reads.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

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

// Bytes (after telnet and the line-end rule) in, keys out. A sequence that
// has begun is held until it is complete, or until the escape wait has
// passed since its first byte.
class CallerKeyDecoder {
  public:
    void push(std::uint8_t byte, host::Millis now);
    // True when a key is waiting at now; settles a begun sequence whose wait is over.
    bool ready(host::Millis now);
    bool has_key() const { return !keys_.empty(); }
    // The oldest waiting key, taken; call only after ready() answered true.
    int take();
    // When a begun sequence is settled, if one is held.
    std::optional<host::Millis> deadline() const;
    void clear();

  private:
    void decode(bool settle);

    std::array<std::uint8_t, 32> held_{};
    std::size_t size_ = 0;
    host::Millis begun_{0};
    bool skipping_sequence_ = false;
    std::deque<int> keys_;
};

// The caller's keys, decoded from what OrbCommKeyPressed and OrbCommGetch
// give: whether one is waiting (a begun sequence is not, until settled),
// and the next one taken, 0 when none.
bool caller_key_waiting();
int take_caller_key();
// A wait of at most longest, cut short to end when a begun sequence is due
// to be settled.
host::Millis within_escape_wait(host::Millis longest);
// Called when the caller's line opens or closes.
void reset_caller_keys();

} // namespace door
