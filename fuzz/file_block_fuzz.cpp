// A screen file's block, whatever its bytes: the caller's copy is its text
// with each carriage return dropped and one put after every line feed, up
// to a Ctrl-Z, and the local screen drawn from that copy in pieces is the
// screen LocalPutch draws from the text itself, on either vector width.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "door/orb.h"
#include "door/output/emulator.h"
#include "door/output/file_block.h"
#include "door/output/vector_width.h"
#include "fuzz_support.h"
#include "screen/teletype.h"

namespace {

struct Screen {
    std::vector<std::uint8_t> cells;
    int row, column, fore, back;
    bool operator==(const Screen&) const = default;
};

void start(int row) {
    statusline = 0;
    UIFill(1, 1, 25, 80, ' ', 0x07);
    UIFore = 7;
    UIBack = 0;
    door::reset_emulator();
    UICursorMove(row, 1);
}

Screen screen_now() {
    const auto cells = screen::video_memory();
    return {{cells.begin(), cells.end()}, UICursorRow(), UICursorColumn(), UIFore, UIBack};
}

} // namespace

// The first byte: bit 0 the vector width, bit 1 the start row (1 or the
// bottom one), the rest the size of the pieces drawn.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::fake_clock();
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const std::span<const std::uint8_t> raw(data + 1, size - 1);
    door::allow_wide_vectors((mode & 1) != 0);
    const int row = (mode & 2) != 0 ? 23 : 1;
    const std::size_t piece = 1 + (mode >> 2);

    const auto end = std::find(raw.begin(), raw.end(), 26);
    std::vector<std::uint8_t> text, caller;
    for (auto at = raw.begin(); at != end; ++at) {
        if (*at == '\r') continue;
        text.push_back(*at);
        caller.push_back(*at);
        if (*at == '\n') caller.push_back('\r');
    }

    std::vector<std::uint8_t> block(raw.begin(), raw.end());
    const door::FileBlock copy = door::prepare_file_block(block);
    FUZZ_CHECK(std::equal(copy.caller.begin(), copy.caller.end(), caller.begin(), caller.end()));
    FUZZ_CHECK(copy.ended == (end != raw.end()));

    start(row);
    for (const std::uint8_t byte : text) LocalPutch(byte);
    const Screen expected = screen_now();
    start(row);
    for (std::span<const std::uint8_t> rest = copy.caller; !rest.empty();) {
        std::size_t n = std::min(piece, rest.size());
        if (n < rest.size() && rest[n - 1] == '\n') ++n; // a line feed goes with its return
        door::local_write_file(rest.first(n));
        rest = rest.subspan(n);
    }
    FUZZ_CHECK(screen_now() == expected);
    door::allow_wide_vectors(true);
    return 0;
}
