// The start-up probe of the caller's character set against whatever the
// caller's end answers: the probe ends within its bound, and afterwards no
// more keys come out than bytes went in; a cursor-position report given to
// the key decoder's hand-off is read with bounds.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>

#include "door/comm/backend.h"
#include "door/comm/caller_key_queue.h"
#include "door/comm/caller_keys.h"
#include "door/comm/charset.h"
#include "door/orb.h"
#include "door/startup/charset_probe.h"
#include "fuzz_support.h"
#include "line_support.h"

namespace {

// Every byte the caller's end sends is there from the start.
class AnsweringLine final : public door::CommBackend {
  public:
    void set_baud_rate(std::int32_t) override {}
    void set_data_format(int, int, int) override {}
    void set_fifo(int) override {}
    int getch() override {
        if (waiting.empty()) return 0;
        const int byte = waiting.front();
        waiting.pop_front();
        return byte;
    }
    int putch(int byte) override { return byte; }
    int key_pressed() override { return waiting.empty() ? 0 : 1; }
    bool carrier() override { return true; }
    void set_dtr(bool) override {}

    std::deque<std::uint8_t> waiting;
};

} // namespace

// The caller's answer; then, as a sequence for the key decoder's hand-off,
// the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, std::min<std::size_t>(size, 1024));
    AnsweringLine& line = fuzz::open_fake_line<AnsweringLine>(false);
    OrbAnsiColor = 1;
    line.waiting.assign(bytes.begin(), bytes.end());
    const host::Millis start = host::clock().since_start();
    const std::string how = door::settle_caller_charset(door::CharsetOption::automatic);
    FUZZ_CHECK(how.starts_with("cp437") || how.starts_with("utf8"));
    FUZZ_CHECK(host::clock().since_start() - start <= host::Millis{1000});
    std::size_t keys = 0;
    while (door::caller_key_waiting() && keys <= bytes.size()) {
        door::take_caller_key();
        ++keys;
    }
    FUZZ_CHECK(keys <= bytes.size());
    (void)door::take_cursor_report(bytes);
    door::set_caller_charset(door::Charset::cp437);
    door::forget_probe_answers();
    return 0;
}
