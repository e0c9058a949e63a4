// The session socket's reader, on both sides, and the watcher's frame
// decoder: the messages do not depend on how the bytes are cut into reads,
// each fits its type's rule, and a frame either applies within the screen or
// changes nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "door/watch/protocol.h"
#include "fuzz_support.h"

namespace {

using door::watch::Message;
using door::watch::Reader;

// What one way of cutting the input yields: the messages in order, and whether the reader failed
// at any point. Two cuttings agree only if both match.
struct Outcome {
    std::vector<Message> messages;
    bool error = false;
    bool operator==(const Outcome& other) const {
        // Equal counts are settled first, so the loop can index both lists.
        if (error != other.error || messages.size() != other.messages.size()) return false;
        for (std::size_t i = 0; i < messages.size(); ++i)
            if (messages[i].type != other.messages[i].type ||
                messages[i].payload != other.messages[i].payload)
                return false;
        return true;
    }
};

// Feeds the bytes to a fresh reader, one push for each cut and a last one for the remainder. Ten
// bytes with cuts 4 and 100 go in as 4, 6 and 0.
Outcome read_in_pieces(std::span<const std::uint8_t> bytes, const std::vector<std::size_t>& cuts,
                       std::span<const door::watch::Rule> rules) {
    Reader reader(rules);
    Outcome out;
    std::size_t at = 0;
    auto take = [&](std::size_t length) {
        // An error is kept, not acted on: later pieces still go in, and nothing resets the flag.
        if (!reader.push(bytes.subspan(at, length))) out.error = true;
        at += length;
        Message message;
        Reader::Status status;
        // One read may complete several messages, so the reader is drained before the next push.
        while ((status = reader.next(message)) == Reader::Status::message)
            out.messages.push_back(message);
        if (status == Reader::Status::error) out.error = true;
    };
    for (const std::size_t cut : cuts) take(std::min(cut, bytes.size() - at));
    take(bytes.size() - at);
    return out;
}

// A message fits if some rule for its type allows its payload length, both bounds included.
// Messages read ahead of an error are checked too.
void check_rules(const Outcome& outcome, std::span<const door::watch::Rule> rules) {
    for (const Message& message : outcome.messages) {
        bool fits = false;
        for (const door::watch::Rule& rule : rules)
            fits =
                fits || (rule.type == message.type && message.payload.size() >= rule.min_length &&
                         message.payload.size() <= rule.max_length);
        FUZZ_CHECK(fits);
    }
}

// Frames build on one another: cells and cursor carry over from each message to the next, starting
// from a blank state.
void check_frames(const Outcome& outcome) {
    door::watch::Cells cells{};
    host::Cursor cursor;
    for (const Message& message : outcome.messages) {
        if (message.type != door::watch::Type::frame) continue;
        // Copies taken before the call, to show that a refused frame left both untouched.
        const door::watch::Cells before = cells;
        const host::Cursor cursor_before = cursor;
        if (door::watch::apply_frame(message.payload, cells, cursor)) {
            FUZZ_CHECK(cursor.row >= 1 && cursor.row <= host::screen_rows);
            FUZZ_CHECK(cursor.column >= 1 && cursor.column <= host::screen_columns);
        } else {
            FUZZ_CHECK(cells == before && cursor.row == cursor_before.row &&
                       cursor.column == cursor_before.column);
        }
    }
}

} // namespace

// The bytes, then the lengths of the reads they come in.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::vector<std::uint8_t> bytes =
        provider.ConsumeBytes<std::uint8_t>(provider.ConsumeIntegralInRange<std::size_t>(0, 16384));
    std::vector<std::size_t> cuts;
    // A cut of 0 is allowed and makes an empty read.
    while (provider.remaining_bytes() > 0 && cuts.size() < 64)
        cuts.push_back(provider.ConsumeIntegralInRange<std::size_t>(0, 512));
    // The same bytes are tried against each side's rules.
    for (auto rules : {door::watch::session_rules(), door::watch::watcher_rules()}) {
        const Outcome whole = read_in_pieces(bytes, {}, rules);
        FUZZ_CHECK(read_in_pieces(bytes, cuts, rules) == whole);
        check_rules(whole, rules);
        check_frames(whole);
    }
    return 0;
}
