#include "door/callerkeys.h"

#include <algorithm>
#include <span>

#include "door/charset_probe.h"
#include "door/orb.h"

namespace door {
namespace {

constexpr std::uint8_t escape = host::key::escape;

// Enter and the keypad's characters keep their codes; keys without a
// character get the caller's form.
int as_caller_key(int key) {
    return is_extended_key(key) ? caller_key(key) : key;
}

CallerKeyDecoder decoder;

} // namespace

void CallerKeyDecoder::push(std::uint8_t byte, host::Millis now) {
    if (size_ == held_.size()) decode(true);
    // The rest of a control sequence too long for any key (or report) is
    // dropped up to its final byte, never read as typed text.
    if (skipping_sequence_) {
        if (byte >= 0x20 && byte <= 0x3F) return;
        skipping_sequence_ = false;
        if (byte >= 0x40 && byte <= 0x7E) return;
    }
    const bool was_empty = size_ == 0;
    held_[size_++] = byte;
    const std::size_t before = size_;
    decode(false);
    // What is left began with this byte, or earlier if nothing was taken.
    if (size_ != 0 && (was_empty || size_ < before)) begun_ = now;
}

bool CallerKeyDecoder::ready(host::Millis now) {
    if (keys_.empty() && size_ != 0 && now - begun_ >= caller_escape_wait) decode(true);
    return !keys_.empty();
}

int CallerKeyDecoder::take() {
    if (keys_.empty()) return 0;
    const int key = keys_.front();
    keys_.pop_front();
    return key;
}

std::optional<host::Millis> CallerKeyDecoder::deadline() const {
    if (size_ == 0) return std::nullopt;
    return begun_ + caller_escape_wait;
}

void CallerKeyDecoder::clear() {
    size_ = 0;
    skipping_sequence_ = false;
    keys_.clear();
}

// settle: no more bytes of a begun sequence will come. A lone Escape is then
// the Escape key; a sequence broken off is dropped whole, so none of it
// reaches a line the caller types.
void CallerKeyDecoder::decode(bool settle) {
    std::size_t at = 0;
    while (at < size_) {
        const std::span<const std::uint8_t> rest(held_.data() + at, size_ - at);
        if (rest[0] != escape) {
            keys_.push_back(rest[0]);
            ++at;
            continue;
        }
        const host::Decoded d = host::match_sequence(rest);
        if (d.match == host::Match::complete) {
            const bool report = take_cursor_report(rest.first(d.used));
            if (d.key != 0 && !report) keys_.push_back(as_caller_key(d.key));
            // Cut short for its length, with nothing behind it yet.
            skipping_sequence_ = d.key == 0 && d.used == rest.size() && rest.size() > 2 &&
                                 rest[1] == '[' && rest.back() >= 0x20 && rest.back() <= 0x3F;
            at += d.used;
        } else if (d.match == host::Match::none) {
            keys_.push_back(escape); // Escape, then what follows as typed
            ++at;
        } else if (!settle) {
            break;
        } else {
            if (rest.size() == 1) keys_.push_back(escape);
            at = size_;
        }
    }
    std::copy(held_.begin() + static_cast<std::ptrdiff_t>(at),
              held_.begin() + static_cast<std::ptrdiff_t>(size_), held_.begin());
    size_ -= at;
}

bool caller_key_waiting() {
    const host::Millis now = host::clock().since_start();
    // No further than one key: a caller who floods the line must not keep
    // the sysop's keys and the watchdogs waiting.
    while (!decoder.has_key() && OrbCommKeyPressed())
        decoder.push(static_cast<std::uint8_t>(OrbCommGetch()), now);
    return decoder.ready(now);
}

// 0 when no key is waiting: every caller asks caller_key_waiting first.
int take_caller_key() {
    return caller_key_waiting() ? decoder.take() : 0;
}

host::Millis within_escape_wait(host::Millis longest) {
    const std::optional<host::Millis> due = decoder.deadline();
    if (!due) return longest;
    return std::clamp(*due - host::clock().since_start(), host::Millis{0}, longest);
}

void reset_caller_keys() {
    decoder.clear();
}

} // namespace door
