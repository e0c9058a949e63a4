#pragma once
// The messages between a session and the sysop's watcher on its Unix
// socket. Each is a type letter, a two-byte big-endian payload length and
// the payload; every type has a fixed range of lengths, and a message
// outside it ends the connection. docs/CODE-MAP.md describes version 1.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/console.h"
#include "host/geometry.h"

namespace door::watch {

constexpr std::uint8_t protocol_version = 1;
constexpr std::size_t header_bytes = 3;
constexpr std::size_t max_payload = 4096;

enum class Type : std::uint8_t {
    hello = 'H',   // both ways: version, then the watcher's wish ('W' watch, 'I' info only)
    info = 'I',    // session: the who line's fields, tab-separated (code page 437)
    refused = 'R', // session: why the watch is refused; the session closes next
    frame = 'F',   // session: cursor and runs of changed cells
    shell = 'S',   // session: run the sysop's shell after showing the text
    bell = 'G',    // session: ring the bell
    key = 'K',     // watcher: one key code, two bytes big-endian
    ack = 'A',     // watcher: the last frame is shown; the next may come
    back = 'B',    // watcher: the shell has ended
};

constexpr std::uint8_t wish_watch = 'W';
constexpr std::uint8_t wish_info = 'I';

struct Rule {
    Type type;
    std::uint16_t min_length, max_length;
};
// What each side accepts from the other.
std::span<const Rule> session_rules(); // messages a session reads
std::span<const Rule> watcher_rules(); // messages a watcher reads

struct Message {
    Type type = Type::hello;
    std::vector<std::uint8_t> payload;
};

// Splits a byte stream into messages. Bytes may arrive in any pieces;
// a message of an unknown type or length is an error, from which the
// reader never recovers.
class Reader {
  public:
    explicit Reader(std::span<const Rule> rules) : rules_(rules) {}
    enum class Status { more, message, error };
    // Buffers bytes; false (and the error state) if they would overrun.
    bool push(std::span<const std::uint8_t> bytes);
    // The next whole message, if any.
    Status next(Message& out);
    bool failed() const { return failed_; }

  private:
    std::span<const Rule> rules_;
    std::vector<std::uint8_t> buffer_;
    bool failed_ = false;
};

std::string encode(Type type, std::span<const std::uint8_t> payload = {});
std::string encode(Type type, std::string_view payload);
std::string encode_hello(std::uint8_t wish);
std::string encode_key(int key);
// A valid key code from a key message (1-511), or nothing.
std::optional<int> decode_key(const Message& message);

using Cells = std::array<std::uint8_t, host::screen_bytes>;

// A frame message that turns shown into now: the cursor (row, column,
// visible), then runs of cell index (2 bytes), cell count (2 bytes) and
// the cells. Without shown, the whole screen.
std::string encode_frame(const Cells* shown, host::ScreenCells now, host::Cursor cursor);
// Applies a frame to the watcher's copy; false when it does not fit the screen.
bool apply_frame(std::span<const std::uint8_t> payload, Cells& cells, host::Cursor& cursor);

} // namespace door::watch
