#pragma once
// The caller's line: every stage between the bytes a read of the back-end
// gives and the keys the door reads, as values in one object, so a key
// crosses one buffer per stage and no stage reaches back up for its input.
// telnet codec -> character set -> Enter rule -> key decoder.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "door/comm/backend.h"
#include "door/comm/caller_keys.h"
#include "door/comm/charset.h"
#include "host/clock.h"
#include "host/keys.h"

namespace door {

class CallerLine {
  public:
    // codec: the protocol the back-end's bytes arrive in, if any.
    explicit CallerLine(std::unique_ptr<LineCodec> codec = nullptr);

    // What the codec offers as the line opens, for the wire.
    void start(std::vector<std::uint8_t>& wire);
    // One read's bytes, received at now. The codec's answers go to wire.
    void push(std::span<const std::uint8_t> received, host::Millis now,
              std::vector<std::uint8_t>& wire);
    // The door's bytes, already in the caller's character set, for the wire.
    void frame(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& wire);
    bool framed() const { return codec_ != nullptr; }

    // Bytes as the comm operations hand them out: code page 437 after the
    // Enter rule, before the key decoder.
    bool byte_waiting(host::Millis now);
    std::uint8_t take_byte(); // only when byte_waiting

    // Keys: what the bytes waiting make, once due.
    bool key_waiting(host::Millis now);
    // The next key, or 0 when none is waiting.
    int take_key(host::Millis now);
    // A key already decoded, taken as take_key would, with no time needed.
    bool key_decoded() const { return keys_.has_key(); }
    int take_decoded_key() { return keys_.take(); }
    void drop_enter_behind_key() { keys_.drop_enter_behind_key(); }
    // When the line settles what it holds back, if anything.
    std::optional<host::Millis> deadline() const;
    // Nothing to hand out and nothing held: the back-end may be read.
    bool wants_input() const;
    // Nothing to hand out and nothing held back that time would settle.
    bool holds_nothing() const {
        return reads_.empty() && !keys_.has_key() && !keys_.holding() && !text_.holding();
    }

    // Bytes taken ahead of their time, as take_byte gave them, handed out
    // again before anything newer.
    void give_back(std::span<const std::uint8_t> bytes, host::Millis now);
    void clear();

  private:
    struct Read {
        std::vector<std::uint8_t> bytes;
        host::Millis at;
    };
    void enter(std::span<const std::uint8_t> text, host::Millis now);
    void settle_due(host::Millis now);
    void feed_keys();
    void pop_read();

    std::unique_ptr<LineCodec> codec_;
    CallerTextDecoder text_;
    host::EnterRule enter_;
    CallerKeyDecoder keys_;
    std::deque<Read> reads_;          // after the Enter rule, not yet given to the key decoder
    std::vector<std::uint8_t> spare_; // a read's buffer, kept so a read allocates none
    std::vector<std::uint8_t> data_;
    std::vector<std::uint8_t> decoded_;
};

} // namespace door
