// The local ANSI emulator over any byte stream: the cursor stays in the text
// area, the colours stay PC colours, and the status rows are never drawn on.
#include <cstddef>
#include <cstdint>
#include <span>

#include "door/orb.h"
#include "door/output/emulator.h"
#include "fuzz_support.h"
#include "screen/teletype.h"

namespace {

constexpr int text_bottom = 23;
constexpr std::uint8_t status_mark = '=';
constexpr std::uint8_t status_attribute = 0x70;

bool status_rows_are(std::uint8_t character) {
    const auto cells = screen::video_memory();
    for (std::size_t at = text_bottom * 80 * 2; at < cells.size(); at += 2)
        if (cells[at] != character || cells[at + 1] != status_attribute) return false;
    return true;
}

void check_state() {
    FUZZ_CHECK(UICursorRow() >= 1 && UICursorRow() <= text_bottom);
    FUZZ_CHECK(UICursorColumn() >= 1 && UICursorColumn() <= 80);
    FUZZ_CHECK(UIFore >= 0 && UIFore <= 15);
    FUZZ_CHECK(UIBack >= 0 && UIBack <= 15);
}

} // namespace

// The first byte sets the start: bit 0 leaves the cursor on the status rows,
// as output that bypassed the emulator does, so the first byte scrolls.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::fake_clock();
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const std::span<const std::uint8_t> stream(data + 1, size - 1);

    statusline = 0; // the marks on rows 24-25 then show any stray write
    UIFill(1, 1, 25, 80, ' ', 0x07);
    UIFill(24, 1, 25, 80, status_mark, status_attribute);
    UIFore = mode >> 4;
    UIBack = 0;
    door::reset_emulator();
    const bool on_status_row = (mode & 1) != 0;
    UICursorMove(on_status_row ? 24 + ((mode >> 1) & 1) : 1, 1 + ((mode >> 2) & 3) * 26);

    for (const std::uint8_t byte : stream) {
        LocalPutch(byte);
        check_state();
    }
    FUZZ_CHECK(status_rows_are(on_status_row && !stream.empty() ? ' ' : status_mark));
    return 0;
}
