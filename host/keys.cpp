#include "host/keys.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <string_view>
#include <unistd.h>
#include <utility>

#include "host/clock.h"
#include "host/cp437.h"
#include "host/text.h"

namespace host {
namespace {

using Bytes = std::span<const std::uint8_t>;
constexpr std::uint8_t esc = 0x1B;

struct Sequence {
    std::string_view bytes; // with modifiers already taken out
    int key;
};

constexpr Sequence sequences[] = {
    // xterm, tmux and screen: F1-F4, and the cursor keys in both keypad modes.
    {"\x1bOP", key::f1},
    {"\x1bOQ", key::f1 + 1},
    {"\x1bOR", key::f1 + 2},
    {"\x1bOS", key::f1 + 3},
    {"\x1b[A", key::up},
    {"\x1b[B", key::down},
    {"\x1b[C", key::right},
    {"\x1b[D", key::left},
    {"\x1bOA", key::up},
    {"\x1bOB", key::down},
    {"\x1bOC", key::right},
    {"\x1bOD", key::left},
    {"\x1b[H", key::home},
    {"\x1b[F", key::end},
    {"\x1bOH", key::home},
    {"\x1bOF", key::end},
    {"\x1b[Z", key::back_tab},
    // xterm's modified F1-F4 (ESC [ 1 ; 2 P).
    {"\x1b[P", key::f1},
    {"\x1b[Q", key::f1 + 1},
    {"\x1b[R", key::f1 + 2},
    {"\x1b[S", key::f1 + 3},
    // The VT220 editing keypad: everyone.
    {"\x1b[1~", key::home},
    {"\x1b[2~", key::insert},
    {"\x1b[3~", key::del},
    {"\x1b[4~", key::end},
    {"\x1b[5~", key::page_up},
    {"\x1b[6~", key::page_down},
    // rxvt's Home and End.
    {"\x1b[7~", key::home},
    {"\x1b[8~", key::end},
    // Function keys: F1-F5 from rxvt, F5-F10 from everyone.
    {"\x1b[11~", key::f1},
    {"\x1b[12~", key::f1 + 1},
    {"\x1b[13~", key::f1 + 2},
    {"\x1b[14~", key::f1 + 3},
    {"\x1b[15~", key::f1 + 4},
    {"\x1b[17~", key::f1 + 5},
    {"\x1b[18~", key::f1 + 6},
    {"\x1b[19~", key::f1 + 7},
    {"\x1b[20~", key::f1 + 8},
    {"\x1b[21~", key::f10},
    // The Linux console's F1-F5.
    {"\x1b[[A", key::f1},
    {"\x1b[[B", key::f1 + 1},
    {"\x1b[[C", key::f1 + 2},
    {"\x1b[[D", key::f1 + 3},
    {"\x1b[[E", key::f1 + 4},
    // The numeric keypad in application mode gives its characters.
    {"\x1bOM", key::enter},
    {"\x1bOX", '='},
    {"\x1bOj", '*'},
    {"\x1bOk", '+'},
    {"\x1bOl", ','},
    {"\x1bOm", '-'},
    {"\x1bOn", '.'},
    {"\x1bOo", '/'},
    {"\x1bOp", '0'},
    {"\x1bOq", '1'},
    {"\x1bOr", '2'},
    {"\x1bOs", '3'},
    {"\x1bOt", '4'},
    {"\x1bOu", '5'},
    {"\x1bOv", '6'},
    {"\x1bOw", '7'},
    {"\x1bOx", '8'},
    {"\x1bOy", '9'},
};

constexpr std::size_t longest_sequence = 32;

constexpr bool is_parameter(std::uint8_t b) {
    return b >= 0x30 && b <= 0x3F;
}
// rxvt ends its shifted editing keys in '$', which is no final byte elsewhere.
constexpr bool is_final(std::uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || b == '$';
}
constexpr bool is_parameter_or_intermediate(std::uint8_t b) {
    return b >= 0x20 && b <= 0x3F;
}

// A sequence in the form the table holds: ESC and its introducer, the
// first parameter only for keys ending in '~' (ESC [ 3 ; 5 ~ is Delete), no
// parameters before a letter (ESC [ 1 ; 5 A is Up), and rxvt's modified
// forms as the plain ones (^ $ @ as ~, shifted arrows a-d as A-D).
class Canonical {
  public:
    Canonical(Bytes seq, std::size_t params_begin) {
        for (std::size_t i = 0; i < params_begin; ++i) push(seq[i]);
        Bytes params = seq.subspan(params_begin, seq.size() - params_begin - 1);
        std::uint8_t final = seq.back();
        if (final == '^' || final == '$' || final == '@') final = '~';
        if (final >= 'a' && final <= 'd' && params.empty())
            final = static_cast<std::uint8_t>(final - 'a' + 'A');
        for (std::uint8_t b : params)
            if (b >= 0x3C) unknown_ = true; // private parameters (< = > ?): a report, not a key
        if (final == '~')
            for (std::size_t i = 0; i < params.size() && is_digit(params[i]); ++i) push(params[i]);
        push(final);
    }
    std::string_view view() const {
        return unknown_ ? std::string_view{} : std::string_view{text_.data(), size_};
    }

  private:
    void push(std::uint8_t b) {
        if (size_ == text_.size()) {
            unknown_ = true; // longer than any key
            return;
        }
        text_[size_++] = static_cast<char>(b);
    }

    std::array<char, 8> text_{};
    std::size_t size_ = 0;
    bool unknown_ = false;
};

int lookup(std::string_view canonical_bytes) {
    for (const Sequence& s : sequences)
        if (s.bytes == canonical_bytes) return s.key;
    return 0;
}

// ESC [ or ESC O, then parameter bytes, then a final byte.
Decoded match_parameterised(Bytes bytes, std::size_t params_begin) {
    std::size_t i = params_begin;
    while (i < bytes.size() && i < longest_sequence && is_parameter(bytes[i])) ++i;
    if (i == longest_sequence) return {Match::complete, 0, i};
    if (i == bytes.size()) return {Match::partial, 0, 0};
    if (!is_final(bytes[i])) return {Match::complete, 0, i}; // broken off: drop what came
    Bytes seq = bytes.first(i + 1);
    return {Match::complete, lookup(Canonical(seq, params_begin).view()), i + 1};
}

// ESC [ [ letter.
Decoded match_linux_function_key(Bytes bytes) {
    if (bytes.size() < 4) return {Match::partial, 0, 0};
    return {Match::complete, lookup(Canonical(bytes.first(4), 3).view()), 4};
}

Decoded decode_utf8(Bytes bytes, bool idle) {
    std::uint8_t lead = bytes[0];
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // The second byte's range excludes overlong forms, surrogates and codes past U+10FFFF.
    std::uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    std::uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (lead < 0xC2 || lead > 0xF4) return {Match::complete, 0, 1};
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (i == bytes.size())
            return idle ? Decoded{Match::complete, 0, i} : Decoded{Match::partial, 0, 0};
        std::uint8_t b = bytes[i];
        bool fits = i == 1 ? b >= low && b <= high : (b & 0xC0) == 0x80;
        if (!fits) return {Match::complete, 0, i};
        code = code << 6 | (b & 0x3F);
    }
    int character = unicode_to_cp437(code);
    return {Match::complete, character > 0 ? character : 0, length};
}

Decoded decode_escape(Bytes bytes, bool idle) {
    if (bytes.size() == 1)
        return idle ? Decoded{Match::complete, key::escape, 1} : Decoded{Match::partial, 0, 0};
    // ESC before a sequence is Alt (or Meta) on the key: taken as the plain key.
    if (bytes[1] == esc && bytes.size() > 2 && (bytes[2] == '[' || bytes[2] == 'O')) {
        Decoded inner = match_sequence(bytes.subspan(1));
        if (inner.match == Match::complete) return {Match::complete, inner.key, inner.used + 1};
        if (!idle) return inner;
        return {Match::complete, key::escape, 1};
    }
    Decoded d = match_sequence(bytes);
    if (d.match == Match::complete) return d;
    if (d.match == Match::partial) {
        if (!idle) return d;
        if (bytes.size() == 2 && bytes[1] == 'O') return {Match::complete, key::alt_letter('O'), 2};
        return {Match::complete, 0, bytes.size()};
    }
    if (bytes[1] == esc && bytes.size() == 2 && !idle) return {Match::partial, 0, 0};
    int alt = key::alt_letter(bytes[1]);
    if (alt != 0) return {Match::complete, alt, 2};
    return {Match::complete, key::escape, 1};
}

} // namespace

Decoded match_sequence(Bytes bytes) {
    if (bytes.empty() || bytes[0] != esc) return {Match::none, 0, 0};
    if (bytes.size() < 2) return {Match::partial, 0, 0};
    if (bytes[1] == 'O') return match_parameterised(bytes, 2);
    if (bytes[1] != '[') return {Match::none, 0, 0};
    if (bytes.size() < 3) return {Match::partial, 0, 0};
    if (bytes[2] == '[') return match_linux_function_key(bytes);
    return match_parameterised(bytes, 2);
}

Decoded decode_key(Bytes bytes, bool idle) {
    if (bytes.empty()) return {Match::partial, 0, 0};
    std::uint8_t b = bytes[0];
    if (b == esc) return decode_escape(bytes, idle);
    // A terminal that sends CR LF for Enter gives one Enter.
    if (b == '\r')
        return {Match::complete, key::enter, bytes.size() > 1 && bytes[1] == '\n' ? 2u : 1u};
    if (b == '\n') return {Match::complete, key::enter, 1};
    if (b == 0x7F || b == 0x08) return {Match::complete, key::backspace, 1};
    if (b == 0x00) return {Match::complete, 0, 1};
    if (b < 0x80) return {Match::complete, b, 1};
    return decode_utf8(bytes, idle);
}

void EnterRule::push(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
    for (const std::uint8_t b : bytes) {
        const bool pairs = after_cr_ && (b == '\n' || b == 0);
        after_cr_ = b == '\r';
        if (!pairs) out.push_back(b == '\n' ? '\r' : b);
    }
}

namespace {

struct Tail {
    Match match;
    std::size_t used; // complete: the tail's length; none: the bytes before the one that broke it
};

// The rest of a sequence after its Escape: "[" or "O", parameter bytes and
// a final byte; the Linux console's "[[" takes one letter more.
Tail match_tail(Bytes tail) {
    if (tail.size() < 2) return {Match::partial, 0};
    if (tail[0] == '[' && tail[1] == '[')
        return tail.size() < 3 ? Tail{Match::partial, 0} : Tail{Match::complete, 3};
    std::size_t i = 1;
    while (i < tail.size() && is_parameter(tail[i])) ++i;
    if (i == tail.size()) return {Match::partial, 0};
    if (is_final(tail[i])) return {Match::complete, i + 1};
    return {Match::none, i};
}

} // namespace

KeyDecoder::KeyDecoder(DecodeFirstKey first_key, KeyRules rules)
    : decode_(first_key), rules_(rules) {}

void KeyDecoder::push(std::span<const std::uint8_t> bytes, Millis now) {
    reading_ = ++reads_;
    for (const std::uint8_t byte : bytes) hold(byte, now);
    reading_ = 0;
}

void KeyDecoder::hold(std::uint8_t byte, Millis now) {
    // The rest of a control sequence too long for any key (or report) is
    // dropped up to its final byte, never read as typed text.
    if (skipping_) {
        if (is_parameter_or_intermediate(byte)) return;
        skipping_ = false;
        if (byte >= 0x40 && byte <= 0x7E) return;
    }
    if (size_ == held_.size()) settle(); // longer than any key
    const bool was_empty = size_ == 0;
    if (was_empty) {
        tail_ = rules_.late_tail > Millis{0} && lone_escape_ &&
                now - *lone_escape_ <= rules_.late_tail && (byte == '[' || byte == 'O');
        lone_escape_.reset();
    }
    held_[size_++] = byte;
    const std::size_t before = size_;
    decode(false);
    // What is left began with this byte, or earlier if nothing was taken.
    if (size_ != 0 && (was_empty || size_ < before)) begun_ = now;
}

bool KeyDecoder::ready(Millis now) {
    if (keys_.empty() && size_ != 0 && now - begun_ >= rules_.escape_wait) settle();
    return !keys_.empty();
}

void KeyDecoder::settle() {
    decode(true);
}

int KeyDecoder::take() {
    if (keys_.empty()) return 0;
    const int code = keys_.front().code;
    keys_.pop_front();
    return code;
}

void KeyDecoder::drop_enter_behind_key() {
    if (!keys_.empty() && keys_.front().enter_behind_key) keys_.pop_front();
}

std::optional<Millis> KeyDecoder::deadline() const {
    if (size_ == 0) return std::nullopt;
    return begun_ + rules_.escape_wait;
}

void KeyDecoder::clear() {
    size_ = 0;
    tail_ = false;
    skipping_ = false;
    lone_escape_.reset();
    keys_.clear();
    last_key_read_ = 0;
}

// settle: no more bytes of a begun sequence will come; the decoder then
// takes every byte held.
void KeyDecoder::decode(bool settle) {
    if (tail_ && !decode_tail(settle)) return;
    std::size_t at = 0;
    while (at < size_) {
        const Bytes rest(held_.data() + at, size_ - at);
        const Decoded d = decode_(rest, settle);
        if (d.match != Match::complete) break;
        if (settle && rest.size() == 1 && rest[0] == esc) lone_escape_ = begun_;
        if (d.key != 0) add_key(d.key);
        // Cut short for its length, with nothing behind it yet.
        skipping_ = rules_.skip_long_sequences && d.key == 0 && d.used == rest.size() &&
                    rest.size() > 2 && rest[0] == esc && rest[1] == '[' &&
                    is_parameter_or_intermediate(rest.back());
        at += std::max<std::size_t>(d.used, 1);
    }
    release(at);
}

// The late tail of a lone Escape is dropped whole; anything else that began
// with "[" or "O" is typed text. False while the tail may still grow.
bool KeyDecoder::decode_tail(bool settle) {
    const Tail tail = match_tail(Bytes(held_.data(), size_));
    if (tail.match == Match::partial && !settle) return false;
    tail_ = false;
    if (tail.match == Match::complete) {
        release(tail.used);
        return true;
    }
    const std::size_t typed = tail.match == Match::partial ? size_ : tail.used;
    for (std::size_t i = 0; i < typed; ++i) add_key(held_[i]);
    release(typed);
    return true;
}

void KeyDecoder::add_key(int code) {
    const bool behind = reading_ != 0 && code == key::enter && last_key_read_ == reading_ &&
                        last_key_ != key::enter;
    keys_.push_back({code, behind});
    last_key_read_ = reading_;
    last_key_ = code;
}

void KeyDecoder::release(std::size_t count) {
    std::copy(held_.begin() + static_cast<std::ptrdiff_t>(count),
              held_.begin() + static_cast<std::ptrdiff_t>(size_), held_.begin());
    size_ -= count;
}

KeyReader::KeyReader(int fd, Millis escape_wait)
    : fd_(fd), keys_(decode_key, KeyRules{escape_wait, Millis{0}, false}) {}

bool KeyReader::readable(Millis limit) {
    pollfd p{fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(limit.count()));
    return ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// One read: a paste keeps the sysop's other work going between reads.
void KeyReader::read_available() {
    if (host::quiet_at_last_wait(fd_) || closed_ || !readable(Millis{0})) return;
    std::array<std::uint8_t, 128> buffer{};
    const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got > 0) {
        entered_.clear();
        enter_.push(std::span(buffer).first(static_cast<std::size_t>(got)), entered_);
        keys_.push(entered_, clock().since_start());
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        closed_ = true;
    }
}

bool KeyReader::key_ready() {
    if (keys_.has_key()) return true;
    read_available();
    // A begun sequence: its remaining bytes follow at once or not at all.
    while (!keys_.has_key() && keys_.deadline()) {
        const Millis now = clock().since_start();
        const Millis due = *keys_.deadline();
        if (closed_ || now >= due || !readable(due - now))
            keys_.settle();
        else
            read_available();
    }
    return keys_.has_key();
}

int KeyReader::take_key() {
    if (!key_ready()) return 0;
    return keys_.take();
}

void KeyReader::wait_input(Millis limit) {
    if (!keys_.has_key() && !closed_) readable(limit);
}

} // namespace host
