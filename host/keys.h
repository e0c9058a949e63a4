#pragma once
// Turns the bytes a terminal sends for the sysop's keys into PC key codes:
// 1-255 for characters (code page 437), 256 + scan code for the keys that
// have no character.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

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

// Terminals send Enter as CR, CR LF, CR NUL or a lone LF: each becomes one
// CR. The LF or NUL that completes a pair is dropped even when it comes in a
// later read, so it never lands in a line being typed.
class EnterRule {
  public:
    void push(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);
    void clear() { after_cr_ = false; }

  private:
    bool after_cr_ = false; // the last byte passed on was a CR
};

// How a key decoder turns the bytes it holds into a key: the first key at
// the front of bytes, never none; settle says no more bytes of a begun
// sequence will come. decode_key is the sysop's.
using DecodeFirstKey = Decoded (*)(std::span<const std::uint8_t> bytes, bool settle);

struct KeyRules {
    // How long a begun sequence waits for its next byte before it is settled.
    Millis escape_wait{30};
    // After a lone Escape: how long a "[" or "O" that begins a sequence's
    // tail is still taken for the rest of that key (a link that held the
    // rest back) and dropped. Zero: never.
    Millis late_tail{0};
    // The rest of a CSI sequence cut short for its length is dropped up to
    // its final byte, not typed.
    bool skip_long_sequences = false;
};

// Bytes (after the Enter rule) in, keys out, however they are split across
// reads: a begun sequence is held until it is complete or its wait has
// passed. Each push is one read of the line.
class KeyDecoder {
  public:
    KeyDecoder(DecodeFirstKey first_key, KeyRules rules);
    void push(std::span<const std::uint8_t> bytes, Millis now);
    // True when a key is waiting at now; settles what is held once it is due.
    bool ready(Millis now);
    // No more bytes of what is held will come.
    void settle();
    bool has_key() const { return !keys_.empty(); }
    bool holding() const { return size_ != 0; } // a begun sequence
    // The oldest waiting key, taken; 0 when there is none.
    int take();
    // Drops the next key when it is an Enter that came in the same read
    // right behind the key just taken: a client in line mode sends a hot
    // key with its Enter, which must not answer the next question.
    void drop_enter_behind_key();
    // When what is held is settled, if anything is.
    std::optional<Millis> deadline() const;
    void clear();

  private:
    struct Key {
        int code;
        bool enter_behind_key; // an Enter decoded in the same read right after another key
    };
    void hold(std::uint8_t byte, Millis now);
    void decode(bool settle);
    bool decode_tail(bool settle);
    void add_key(int code);
    void release(std::size_t count);

    DecodeFirstKey decode_;
    KeyRules rules_;
    std::array<std::uint8_t, 64> held_{};
    std::size_t size_ = 0;
    Millis begun_{0};
    bool tail_ = false;                 // held_ is the late tail of a lone Escape
    bool skipping_ = false;             // in the rest of a sequence too long for any key
    std::optional<Millis> lone_escape_; // when the last lone Escape arrived
    std::deque<Key> keys_;
    std::uint64_t reads_ = 0;         // pushes so far
    std::uint64_t reading_ = 0;       // the push under way; 0 outside one (a settle)
    std::uint64_t last_key_read_ = 0; // the push the newest key came in
    int last_key_ = 0;
};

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

    int fd_;
    EnterRule enter_;
    KeyDecoder keys_;
    std::vector<std::uint8_t> entered_; // one read after the Enter rule
    bool closed_ = false;
};

} // namespace host
