/*
 * Turns messages into bytes and back for both ends of a session socket. On the wire a message is a
 * type byte, a two-byte length with the high byte first, and the payload. Received bytes go into a
 * Reader through push and come out through next, which checks each message against the rules for
 * that direction. Screens travel as frames: encode_frame writes the cursor and the runs of cells
 * that differ from what the watcher has, and apply_frame puts them onto the watcher's copy, so
 * both ends must start from the same cells.
 */
#include "door/watch/protocol.h"

#include <algorithm>

namespace door::watch {
namespace {

constexpr std::uint16_t cursor_bytes = 3;
// The first cell and the number of cells, two bytes each.
constexpr std::uint16_t run_header = 4;
constexpr int cells_total = host::screen_rows * host::screen_columns;
// Unchanged cells between two changes that are cheaper to resend than a new run.
constexpr int gap_to_merge = run_header / 2;

// Each rule gives a type and the shortest and longest payload it may have; a type missing here is
// an error when a session reads it.
constexpr std::array<Rule, 4> from_watcher{{
    {Type::hello, 2, 2},
    {Type::key, 2, 2},
    {Type::ack, 0, 0},
    {Type::back, 0, 0},
}};

constexpr std::array<Rule, 6> from_session{{
    {Type::hello, 1, 1},
    {Type::info, 0, 512},
    {Type::refused, 0, 512},
    {Type::frame, cursor_bytes, max_payload},
    {Type::shell, 0, 512},
    {Type::bell, 0, 0},
}};

const Rule* find_rule(std::span<const Rule> rules, std::uint8_t type) {
    for (const Rule& rule : rules)
        if (static_cast<std::uint8_t>(rule.type) == type) return &rule;
    return nullptr;
}

// High byte first, as put16 writes it: 1 and 44 give 300.
std::uint16_t read16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}

void put16(std::string& out, int value) {
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

// A cell takes two bytes, and a change in either one counts.
bool cell_differs(const Cells& shown, host::ScreenCells now, int cell) {
    const auto at = static_cast<std::size_t>(cell) * 2;
    return shown[at] != now[at] || shown[at + 1] != now[at + 1];
}

void put_run(std::string& out, host::ScreenCells now, int first, int count) {
    put16(out, first);
    put16(out, count);
    const auto* begin = now.data() + static_cast<std::size_t>(first) * 2;
    out.append(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(count) * 2);
}

// The runs of cells that differ, with short unchanged gaps folded in.
void put_changed_runs(std::string& out, const Cells& shown, host::ScreenCells now) {
    int cell = 0;
    while (cell < cells_total) {
        if (!cell_differs(shown, now, cell)) {
            ++cell;
            continue;
        }
        int first = cell, last = cell;
        // Looks at most three cells past the last change. With changes at 10 and 13 the run is 10
        // to 13, 12 bytes, no more than two separate runs would take. With changes at 10 and 14
        // the scan stops at 14 and the run is cell 10 alone.
        for (++cell; cell < cells_total && cell - last <= gap_to_merge + 1; ++cell)
            if (cell_differs(shown, now, cell)) last = cell;
        put_run(out, now, first, last - first + 1);
        cell = last + 1;
    }
}

} // namespace

// Named after the end that reads: a session checks what watchers send, and a watcher the reverse.
std::span<const Rule> session_rules() {
    return from_watcher;
}
std::span<const Rule> watcher_rules() {
    return from_session;
}

bool Reader::push(std::span<const std::uint8_t> bytes) {
    if (failed_) return false;
    // Room for one message of the largest size and another 4096 bytes, so callers must empty the
    // reader with next between pushes.
    if (buffer_.size() + bytes.size() > header_bytes + max_payload + 4096) {
        // Only a peer that ignores the rules sends this much unread.
        failed_ = true;
        return false;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return true;
}

Reader::Status Reader::next(Message& out) {
    // A failure is final: past a bad header nothing tells where the next message starts.
    if (failed_) return Status::error;
    if (buffer_.empty()) return Status::more;
    // The first byte is enough to reject an unknown type, before its length has come.
    const Rule* rule = find_rule(rules_, buffer_[0]);
    if (rule == nullptr) {
        failed_ = true;
        return Status::error;
    }
    if (buffer_.size() < header_bytes) return Status::more;
    const std::uint16_t length = read16(buffer_.data() + 1);
    // Checked before the payload is complete, so an oversized message is refused without being
    // collected.
    if (length < rule->min_length || length > rule->max_length) {
        failed_ = true;
        return Status::error;
    }
    if (buffer_.size() < header_bytes + length) return Status::more;
    out.type = rule->type;
    out.payload.assign(buffer_.begin() + header_bytes, buffer_.begin() + header_bytes + length);
    buffer_.erase(buffer_.begin(), buffer_.begin() + header_bytes + length);
    return Status::message;
}

std::string encode(Type type, std::span<const std::uint8_t> payload) {
    // A longer payload is cut without notice; callers have to keep within max_payload themselves.
    const std::size_t length = std::min(payload.size(), max_payload);
    std::string out;
    out.push_back(static_cast<char>(type));
    put16(out, static_cast<int>(length));
    out.append(reinterpret_cast<const char*>(payload.data()), length);
    return out;
}

std::string encode(Type type, std::string_view payload) {
    return encode(type,
                  std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
}

std::string encode_hello(std::uint8_t wish) {
    const std::array<std::uint8_t, 2> payload{protocol_version, wish};
    return encode(Type::hello, payload);
}

std::string encode_key(int key) {
    std::string payload;
    put16(payload, key);
    return encode(Type::key, payload);
}

std::optional<int> decode_key(const Message& message) {
    if (message.type != Type::key || message.payload.size() != 2) return std::nullopt;
    const int key = read16(message.payload.data());
    if (key < 1 || key > 511) return std::nullopt;
    return key;
}

// A null shown means the watcher has no screen yet and gets every cell.
std::string encode_frame(const Cells* shown, host::ScreenCells now, host::Cursor cursor) {
    std::string payload;
    payload.push_back(static_cast<char>(cursor.row));
    payload.push_back(static_cast<char>(cursor.column));
    payload.push_back(cursor.visible ? 1 : 0);
    if (shown != nullptr) put_changed_runs(payload, *shown, now);
    // A scattered change can cost more than the screen itself.
    if (shown == nullptr || payload.size() > max_payload) {
        // Keeps the three cursor bytes and replaces the runs with one covering the whole screen,
        // which must itself fit in max_payload or encode would cut it.
        payload.resize(cursor_bytes);
        put_run(payload, now, 0, cells_total);
    }
    return encode(Type::frame, payload);
}

bool apply_frame(std::span<const std::uint8_t> payload, Cells& cells, host::Cursor& cursor) {
    if (payload.size() < cursor_bytes) return false;
    host::Cursor next{payload[0], payload[1], payload[2] != 0};
    if (next.row < 1 || next.row > host::screen_rows || next.column < 1 ||
        next.column > host::screen_columns)
        return false;
    // Runs go into a copy, so a frame that turns out bad halfway leaves the caller's cells and
    // cursor as they were.
    Cells updated = cells;
    std::size_t at = cursor_bytes;
    while (at < payload.size()) {
        if (payload.size() - at < run_header) return false;
        const int first = read16(payload.data() + at), count = read16(payload.data() + at + 2);
        at += run_header;
        const auto bytes = static_cast<std::size_t>(count) * 2;
        // A run must be non-empty, end on the screen and have all its bytes present: 3 cells from
        // cell 10 need 6 more bytes and land at byte 20.
        if (count == 0 || first + count > cells_total || payload.size() - at < bytes) return false;
        std::copy_n(payload.data() + at, bytes,
                    updated.begin() + static_cast<std::ptrdiff_t>(first) * 2);
        at += bytes;
    }
    cells = updated;
    cursor = next;
    return true;
}

} // namespace door::watch
