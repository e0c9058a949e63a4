// The caller's input path: bytes reach the back-end in pieces of any size,
// and the keys that OrbCommGetch hands out follow the line-end rule (CR,
// CR LF, CR NUL and a lone LF are each one Enter) however the pieces fall
// and however key tests and reads interleave. OrbGets then edits lines of
// those keys within its buffer.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "door/comm/backend.h"
#include "door/comm/charset.h"
#include "door/comm/comm.h"
#include "door/orb.h"
#include "fuzz_support.h"
#include "line_support.h"

namespace {

// The bytes that have arrived, and those that will arrive piece by piece;
// a read with nothing there waits for the next piece, as a FOSSIL does.
class PiecewiseLine final : public door::CommBackend {
  public:
    void set_baud_rate(std::int32_t) override {}
    void set_data_format(int, int, int) override {}
    void set_fifo(int) override {}
    int getch() override {
        if (arrived.empty()) arrive_next();
        FUZZ_CHECK(!arrived.empty()); // the door would wait for ever
        const int byte = arrived.front();
        arrived.pop_front();
        return byte;
    }
    int putch(int byte) override { return byte; }
    int key_pressed() override {
        if (arrived.empty() && arrive_on_poll) arrive_next();
        return arrived.empty() ? 0 : 1;
    }
    bool carrier() override { return true; }
    void set_dtr(bool) override {}

    void arrive_next() {
        if (pieces.empty()) return;
        arrived.insert(arrived.end(), pieces.front().begin(), pieces.front().end());
        pieces.pop_front();
    }

    std::deque<std::uint8_t> arrived;
    std::deque<std::string> pieces;
    bool arrive_on_poll = false; // the door's idle wait polls until the next piece comes
};

std::vector<int> line_end_rule(const std::string& bytes) {
    // Code page 437 as the caller's line makes it, a UTF-8 character taken as one.
    door::CallerTextDecoder text;
    std::vector<std::uint8_t> decoded;
    text.push({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
              door::Charset::cp437, host::Millis{0}, decoded);
    text.settle(decoded);
    std::vector<int> keys;
    bool after_cr = false;
    for (const std::uint8_t c : decoded) {
        const auto byte = static_cast<unsigned char>(c);
        const bool pairs = after_cr && (byte == '\n' || byte == 0);
        after_cr = false;
        if (pairs) continue;
        after_cr = byte == '\r';
        keys.push_back(byte == '\n' ? '\r' : byte);
    }
    return keys;
}

std::string line_editor(const std::vector<int>& keys, std::size_t& at, std::size_t size) {
    std::string line;
    for (; at < keys.size(); ++at) {
        const int key = keys[at];
        if (key == 8 || key == 127) {
            if (!line.empty()) line.pop_back();
        } else if (key == 13) {
            ++at;
            return line;
        } else if (key >= 32 && line.size() < size - 1) { // no control byte is text
            line.push_back(static_cast<char>(key));
        }
    }
    FUZZ_CHECK(false); // the stream always ends in an Enter
    return line;
}

// Pieces, and the calls between them, as the data says; then every key left.
void check_keys(FuzzedDataProvider& provider, PiecewiseLine& line, const std::string& bytes) {
    const std::vector<int> expected = line_end_rule(bytes);
    std::vector<int> got;
    while (got.size() < expected.size()) {
        switch (provider.remaining_bytes() == 0 ? 2 : provider.ConsumeIntegralInRange(0, 2)) {
        case 0:
            line.arrive_next();
            break;
        case 1:
            OrbCommKeyPressed();
            break;
        default:
            got.push_back(OrbCommGetch());
        }
    }
    FUZZ_CHECK(got == expected);
    FUZZ_CHECK(OrbCommKeyPressed() == 0);
}

void cut_into_pieces(FuzzedDataProvider& provider, PiecewiseLine& line, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = provider.ConsumeIntegralInRange<std::size_t>(1, 8);
        line.pieces.push_back(bytes.substr(at, length));
        at += length;
    }
}

} // namespace

// The caller's bytes, then how they are cut and read; bit 0 of byte 0
// picks OrbGets (with its buffer size in byte 1) over the raw key calls.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool edit_lines = (data[0] & 1) != 0;
    const std::size_t buffer_size = std::size_t{data[1]} % 90 + 1;
    FuzzedDataProvider provider(data + 2, size - 2);
    std::string bytes = provider.ConsumeRandomLengthString(512);
    PiecewiseLine& line = fuzz::open_fake_line<PiecewiseLine>(true);
    line.arrive_on_poll = edit_lines;
    if (!edit_lines) {
        bytes += '.'; // ends a character begun, as any later key would
        cut_into_pieces(provider, line, bytes);
        check_keys(provider, line, bytes);
        return 0;
    }
    bytes += '\r';
    cut_into_pieces(provider, line, bytes);
    const std::vector<int> keys = line_end_rule(bytes);
    std::vector<char> buffer(buffer_size + 1, '#');
    for (std::size_t at = 0; at < keys.size();) {
        const std::string expected = line_editor(keys, at, buffer_size);
        FUZZ_CHECK(OrbGets(buffer.data(), static_cast<int>(buffer_size)) == expected);
        FUZZ_CHECK(buffer[buffer_size] == '#');
    }
    return 0;
}
