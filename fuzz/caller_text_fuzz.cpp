// A caller's input decoders: UTF-8 turned into code page 437 never yields a
// control byte the caller did not send as one, and gives back every byte the
// door sends a UTF-8 caller; the key decoder hands out only characters and
// extended keys with a zero low byte, and gives the same keys however the
// bytes are split within the Escape wait.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "door/comm/caller_keys.h"
#include "door/comm/charset.h"
#include "fuzz_support.h"

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr bool is_control(std::uint8_t byte) {
    return byte < 0x20 || byte == 0x7F;
}

void check_utf8_input(Bytes bytes) {
    door::Utf8Decoder decoder;
    std::vector<std::uint8_t> out;
    std::size_t controls_in = 0;
    for (const std::uint8_t byte : bytes) {
        decoder.push(byte, out);
        if (is_control(byte)) ++controls_in;
    }
    FUZZ_CHECK(out.size() <= bytes.size());
    std::size_t controls_out = 0;
    for (const std::uint8_t byte : out) controls_out += is_control(byte) ? 1 : 0;
    FUZZ_CHECK(controls_out == controls_in);
}

void check_round_trip(Bytes cp437) {
    std::vector<std::uint8_t> utf8;
    door::append_as_utf8(cp437, utf8);
    door::Utf8Decoder decoder;
    std::vector<std::uint8_t> back;
    for (const std::uint8_t byte : utf8) decoder.push(byte, back);
    FUZZ_CHECK(back.size() == cp437.size());
    for (std::size_t i = 0; i < back.size(); ++i) FUZZ_CHECK(back[i] == cp437[i]);
}

std::vector<int> keys_of(Bytes bytes, std::size_t split) {
    using namespace std::chrono_literals;
    door::CallerKeyDecoder decoder;
    std::vector<int> keys;
    auto drain = [&](host::Millis now) {
        while (decoder.ready(now)) keys.push_back(decoder.take());
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const host::Millis now = i < split ? 0ms : door::caller_escape_wait - 1ms;
        decoder.push(bytes[i], now);
        drain(now);
    }
    drain(2 * door::caller_escape_wait);
    FUZZ_CHECK(!decoder.deadline());
    return keys;
}

void check_keys(Bytes bytes) {
    const std::vector<int> whole = keys_of(bytes, bytes.size());
    for (const int key : whole)
        FUZZ_CHECK((key >= 0 && key < 256) || (door::is_extended_key(key) && (key & 0xFF) == 0));
    FUZZ_CHECK(keys_of(bytes, bytes.size() / 2) == whole);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, size > 4096 ? 4096 : size);
    check_utf8_input(bytes);
    check_round_trip(bytes);
    check_keys(bytes);
    return 0;
}
