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
    data_.clear();
    if (codec_)
        codec_->decode(received, data_, wire);
    else
        data_.assign(received.begin(), received.end());
    decoded_.clear();
    text_.push(data_, caller_charset(), now, decoded_);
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
    Read read{{}, now};
    enter_.push(text, read.bytes);
    if (!read.bytes.empty()) reads_.push_back(std::move(read));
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
    if (read.bytes.empty()) reads_.pop_front();
    return byte;
}

// Each read goes to the key decoder whole, so it knows which keys came together.
void CallerLine::feed_keys() {
    for (; !reads_.empty(); reads_.pop_front()) keys_.push(reads_.front().bytes, reads_.front().at);
}

bool CallerLine::key_waiting(host::Millis now) {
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

bool CallerLine::wants_input() const {
    return reads_.empty() && !keys_.has_key();
}

void CallerLine::give_back(std::span<const std::uint8_t> bytes, host::Millis now) {
    if (!bytes.empty()) reads_.push_front({{bytes.begin(), bytes.end()}, now});
}

void CallerLine::clear() {
    text_.clear();
    enter_.clear();
    keys_.clear();
    reads_.clear();
}

} // namespace door
