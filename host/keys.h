#pragma once
// Turns the bytes a terminal sends for the sysop's keys into PC key codes:
// 1-255 for characters (code page 437), 256 + scan code for the keys that
// have no character.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string_view>

#include "host/clock.h"

namespace host {

namespace key {
constexpr int enter = 13;
constexpr int backspace = 8;
constexpr int escape = 27;
constexpr int extended = 256;
constexpr int back_tab = extended + 0x0F;
constexpr int f1 = extended + 0x3B; // F1-F10 are f1 + 0 .. f1 + 9
constexpr int f10 = extended + 0x44;
// F1-F10 by number.
constexpr int function_key(int number) {
    return f1 + number - 1;
}
constexpr int home = extended + 0x47;
constexpr int up = extended + 0x48;
constexpr int page_up = extended + 0x49;
constexpr int left = extended + 0x4B;
constexpr int right = extended + 0x4D;
constexpr int end = extended + 0x4F;
constexpr int down = extended + 0x50;
constexpr int page_down = extended + 0x51;
constexpr int insert = extended + 0x52;
constexpr int del = extended + 0x53;
// Alt + letter a-z (either case), or 0 for any other byte.
constexpr int alt_letter(std::uint8_t letter) {
    // Scan codes of the letter keys, by rows of the keyboard.
    constexpr std::array<std::string_view, 3> rows = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    constexpr std::array<int, 3> first_scan = {0x10, 0x1E, 0x2C};
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<std::uint8_t>(letter - 'A' + 'a');
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::size_t at = rows[r].find(static_cast<char>(letter));
        if (at != std::string_view::npos) return extended + first_scan[r] + static_cast<int>(at);
    }
    return 0;
}
} // namespace key

enum class Match {
    complete, // the leading bytes are one whole key (or bytes to drop)
    partial,  // the bytes so far begin a key: more are needed
    none,     // not an escape sequence
};

struct Decoded {
    Match match = Match::none;
    int key = 0;          // 0 with match complete: the bytes are swallowed
    std::size_t used = 0; // bytes taken from the front
};

// Matches an escape sequence at the front of bytes (which start with ESC).
// Modifier parameters are ignored (ESC [ 1 ; 5 A is Up); an unknown but
// well-formed sequence is complete with key 0, so it is swallowed whole.
Decoded match_sequence(std::span<const std::uint8_t> bytes);

// Decodes the first key of bytes. idle says that no more bytes are coming
// soon: a partial key is then settled (a lone ESC is Escape, ESC O is Alt+O,
// the rest is swallowed). UTF-8 becomes the code page 437 character, or is
// swallowed when there is none. Never returns none.
Decoded decode_key(std::span<const std::uint8_t> bytes, bool idle);

// The keys of a terminal's input descriptor. The descriptor stays blocking
// (its file description is shared with the output): it is polled before
// every read.
class KeyReader {
  public:
    // escape_wait: how long a begun sequence may wait for its next byte
    // before it is settled (a lone ESC is then Escape).
    explicit KeyReader(int fd, Millis escape_wait = Millis{30});
    // Takes what the descriptor has and decodes it; true when a key waits.
    bool key_ready();
    // The oldest waiting key, taken; 0 when there is none.
    int take_key();
    // Waits until the descriptor is readable, at most limit; a signal cuts
    // the wait short.
    void wait_input(Millis limit);
    // End of input or a read error: no keys will come.
    bool closed() const { return closed_; }

  private:
    bool readable(Millis limit);
    void read_available();
    void decode(bool idle);

    int fd_;
    Millis escape_wait_;
    std::array<std::uint8_t, 128> buffer_{};
    std::size_t size_ = 0;
    std::deque<int> keys_;
    bool closed_ = false;
    bool after_cr_ = false; // the last byte decoded was a CR that ended the buffer
};

} // namespace host
