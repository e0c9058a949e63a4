// The sysop terminal's key decoder: every answer takes bytes it was given
// and yields a PC key code; a key decided on a prefix stays decided when
// more bytes follow; and the key reader, which reads in pieces, gives the
// keys of decoding the whole stream at once.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_support.h"
#include "host/keys.h"

namespace {

using Bytes = std::span<const std::uint8_t>;
constexpr std::size_t max_input = 4096; // well within a pipe's buffer

bool valid_key(int key) {
    return key >= 0 && key < host::key::extended + 256;
}

void check_answer(Bytes bytes, bool idle, const host::Decoded& d) {
    FUZZ_CHECK(d.match != host::Match::none);
    FUZZ_CHECK(valid_key(d.key));
    if (d.match == host::Match::partial) {
        FUZZ_CHECK(!idle);
        FUZZ_CHECK(d.used == 0 && d.key == 0);
    } else {
        FUZZ_CHECK(d.used >= 1 && d.used <= bytes.size());
    }
}

// Keys of the whole stream: decided while more may come, then settled.
std::vector<int> decode_whole(Bytes bytes) {
    std::vector<int> keys;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const Bytes rest = bytes.subspan(at);
        host::Decoded d = host::decode_key(rest, false);
        check_answer(rest, false, d);
        if (d.match == host::Match::partial) {
            d = host::decode_key(rest, true);
            check_answer(rest, true, d);
        }
        if (d.key != 0) keys.push_back(d.key);
        at += d.used;
    }
    return keys;
}

// A key decided on the first bytes is the key of every longer stream.
void check_prefixes(Bytes bytes) {
    const host::Decoded whole = host::decode_key(bytes, false);
    for (std::size_t length = 1; length < bytes.size() && length <= 40; ++length) {
        // A CR's LF that comes later is the key reader's to drop.
        if (length == 1 && bytes[0] == '\r') continue;
        const host::Decoded part = host::decode_key(bytes.first(length), false);
        if (part.match != host::Match::complete) continue;
        FUZZ_CHECK(whole.match == host::Match::complete);
        FUZZ_CHECK(whole.key == part.key && whole.used == part.used);
    }
}

std::vector<int> read_through_pipe(Bytes bytes) {
    int ends[2];
    FUZZ_CHECK(::pipe2(ends, O_CLOEXEC) == 0);
    FUZZ_CHECK(::write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    ::close(ends[1]);
    std::vector<int> keys;
    {
        host::KeyReader reader(ends[0], host::Millis{0});
        // No key now is not the end: swallowed bytes may have filled a read.
        for (int key = 0; (key = reader.take_key()) != 0 || !reader.closed();)
            if (key != 0) keys.push_back(key);
    }
    ::close(ends[0]);
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > max_input) return 0;
    const Bytes bytes(data, size);
    for (const bool idle : {false, true}) check_answer(bytes, idle, host::decode_key(bytes, idle));
    check_prefixes(bytes);
    FUZZ_CHECK(read_through_pipe(bytes) == decode_whole(bytes));
    return 0;
}
