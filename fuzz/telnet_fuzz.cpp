// The telnet layer of a socket caller: what the door gets and what it
// answers do not depend on how the bytes are cut into reads; the data is
// never longer than what came; and the door's own data, framed for the
// wire, decodes to itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "door/comm/telnet_comm.h"
#include "fuzz_support.h"
#include "host/clock.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Decoded {
    Bytes data;
    Bytes wire;
    bool operator==(const Decoded&) const = default;
};

Decoded decode_in_pieces(std::span<const std::uint8_t> received,
                         const std::vector<std::size_t>& cuts) {
    auto codec = door::make_telnet_codec();
    Decoded out;
    codec->start(out.wire);
    std::size_t at = 0;
    for (const std::size_t cut : cuts) {
        const std::size_t length = std::min(cut, received.size() - at);
        codec->decode(received.subspan(at, length), out.data, out.wire);
        at += length;
    }
    codec->decode(received.subspan(at), out.data, out.wire);
    return out;
}

void check_round_trip(std::span<const std::uint8_t> data) {
    Bytes wire;
    door::make_telnet_codec()->encode(data, wire);
    Bytes back, answers;
    door::make_telnet_codec()->decode(wire, back, answers);
    FUZZ_CHECK(std::equal(back.begin(), back.end(), data.begin(), data.end()));
    FUZZ_CHECK(answers.empty());
}

} // namespace

// The received bytes, then the lengths of the reads they come in.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Time stands still: a subnegotiation's time bound never falls between reads.
    static host::FakeClock clock;
    host::set_clock(&clock);
    FuzzedDataProvider provider(data, size);
    const std::string text = provider.ConsumeRandomLengthString(4096);
    const std::span<const std::uint8_t> received(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                 text.size());
    std::vector<std::size_t> cuts;
    while (provider.remaining_bytes() > 0 && cuts.size() < 64)
        cuts.push_back(provider.ConsumeIntegralInRange<std::size_t>(0, 64));

    const Decoded whole = decode_in_pieces(received, {});
    FUZZ_CHECK(whole.data.size() <= received.size());
    FUZZ_CHECK(decode_in_pieces(received, cuts) == whole);
    check_round_trip(received);
    return 0;
}
