/*
 * Turns what a read of the back-end gives into bytes or keys for the door, and frames the door's
 * own output for the wire. A push runs the codec, the character set and the Enter rule at once and
 * queues the result with its time. Bytes taken singly and keys draw on that same queue, so bytes
 * fed to the key decoder can no longer be taken singly.
 */
#include "door/comm/caller_line.h"

#include <algorithm>
#include <utility>

namespace door {

CallerLine::CallerLine(std::unique_ptr<LineCodec> codec) : codec_(std::move(codec)) {}

void CallerLine::start(std::vector<std::uint8_t>& wire) {
    if (codec_) codec_->start(wire);
}

void CallerLine::push(std::span<const std::uint8_t> received, host::Millis now,
                      std::vector<std::uint8_t>& wire) {
    std::span<const std::uint8_t> data = received;
    if (codec_) {
        data_.clear();
        codec_->decode(received, data_, wire);
        data = data_;
    }
    decoded_.clear();
    text_.push(data, caller_charset(), now, decoded_);
    enter(decoded_, now);
}

void CallerLine::frame(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& wire) {
    if (codec_)
        codec_->encode(data, wire);
    else
        wire.insert(wire.end(), data.begin(), data.end());
}

void CallerLine::enter(std::span<const std::uint8_t> text, host::Millis now) {
    if (text.empty()) return;
    // Only non-empty reads are queued: byte_waiting and take_byte count on a first byte in the
    // front one.
    Read read{std::move(spare_), now};
    read.bytes.clear();
    enter_.push(text, read.bytes);
    if (read.bytes.empty())
        spare_ = std::move(read.bytes);
    else
        reads_.push_back(std::move(read));
}

// The front read's buffer is kept for the next read.
void CallerLine::pop_read() {
    spare_ = std::move(reads_.front().bytes);
    reads_.pop_front();
}

// A character begun and given up becomes its bytes, as if read now.
void CallerLine::settle_due(host::Millis now) {
    const std::optional<host::Millis> due = text_.deadline();
    if (!due || now < *due) return;
    decoded_.clear();
    text_.settle(decoded_);
    enter(decoded_, now);
}

bool CallerLine::byte_waiting(host::Millis now) {
    settle_due(now);
    return !reads_.empty();
}

std::uint8_t CallerLine::take_byte() {
    Read& read = reads_.front();
    const std::uint8_t byte = read.bytes.front();
    read.bytes.erase(read.bytes.begin());
    if (read.bytes.empty()) pop_read();
    return byte;
}

// Each read goes to the key decoder whole, so it knows which keys came together.
void CallerLine::feed_keys() {
    for (; !reads_.empty(); pop_read()) keys_.push(reads_.front().bytes, reads_.front().at);
}

bool CallerLine::key_waiting(host::Millis now) {
    // Settled first, so bytes given up just now still reach the key decoder in this call.
    settle_due(now);
    feed_keys();
    return keys_.ready(now);
}

int CallerLine::take_key(host::Millis now) {
    return key_waiting(now) ? keys_.take() : 0;
}

std::optional<host::Millis> CallerLine::deadline() const {
    const std::optional<host::Millis> text = text_.deadline();
    const std::optional<host::Millis> key = keys_.deadline();
    if (!text) return key;
    if (!key) return text;
    return std::min(*text, *key);
}

// A sequence merely begun does not count, since its next byte has to come from the back-end.
bool CallerLine::wants_input() const {
    return reads_.empty() && !keys_.has_key();
}

void CallerLine::give_back(std::span<const std::uint8_t> bytes, host::Millis now) {
    // These bytes have been through the character set and the Enter rule already, so they skip
    // both.
    if (!bytes.empty()) reads_.push_front({{bytes.begin(), bytes.end()}, now});
}

// The codec is not touched and keeps whatever state it has.
void CallerLine::clear() {
    text_.clear();
    enter_.clear();
    keys_.clear();
    reads_.clear();
}

} // namespace door
