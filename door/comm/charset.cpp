#include "door/comm/charset.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "door/comm/caller_keys.h"
#include "host/cp437.h"
#include "host/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace door {
namespace {

Charset current = Charset::cp437;
bool cp437_vouched = false;

// The glyphs that a terminal reading C1 controls takes as the start of a
// control sequence or string: DCS, SOS, CSI, OSC, PM and APC. The rest of
// 0x80-0x9F, the accented letters of callers' names, stay.
constexpr bool opens_control(std::uint8_t byte) {
    constexpr unsigned openers =
        (1u << 0x0) | (1u << 0x8) | (1u << 0xB) | (1u << 0xD) | (1u << 0xE) | (1u << 0xF);
    return (byte & 0xF0) == 0x90 && ((openers >> (byte & 0x0F)) & 1u) != 0;
}

bool folds_c1() {
    return current == Charset::cp437 && !cp437_vouched;
}

constexpr std::uint8_t replacement = '?';

// The UTF-8 form of each byte 0x80-0xFF, built once: two or three bytes.
struct Utf8Form {
    std::array<std::uint8_t, 3> bytes{};
    std::uint8_t size = 0;
};

std::array<Utf8Form, 128> build_forms() {
    std::array<Utf8Form, 128> forms{};
    for (std::size_t i = 0; i < forms.size(); ++i) {
        std::string text;
        host::append_utf8(text, host::cp437_to_unicode(static_cast<std::uint8_t>(0x80 + i)));
        for (const char c : text) forms[i].bytes[forms[i].size++] = static_cast<std::uint8_t>(c);
    }
    return forms;
}

const std::array<Utf8Form, 128>& utf8_forms() {
    static const std::array<Utf8Form, 128> forms = build_forms();
    return forms;
}

// Sequence length from the lead byte; 0 for a byte no sequence starts with.
std::size_t sequence_length(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The second byte's range shuts out overlong forms, surrogates and codes
// past U+10FFFF.
bool fits(std::uint8_t lead, std::size_t position, std::uint8_t byte) {
    if (position > 1) return (byte & 0xC0) == 0x80;
    const std::uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const std::uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    return byte >= low && byte <= high;
}

// A glyph that code page 437 keeps at a control position (the arrows, the
// note, the house) would reach the door as that control: Enter, Escape, DEL.
std::uint8_t cp437_of(char32_t code) {
    const int byte = host::unicode_to_cp437(code);
    if (byte < 0 || byte > 0xFF || host::is_control(static_cast<std::uint8_t>(byte)))
        return replacement;
    return static_cast<std::uint8_t>(byte);
}

// Writes the UTF-8 form of cp437 at to, which has room for three bytes
// each and sixteen more; returns how many it wrote. Sixteen bytes go
// across at once; each glyph among them is then written in its place from
// the table, and the bytes behind it are stored again after it.
std::size_t write_as_utf8(std::span<const std::uint8_t> cp437, std::uint8_t* to) {
    const std::array<Utf8Form, 128>& forms = utf8_forms();
    std::uint8_t* const start = to;
    std::size_t i = 0;
    auto glyphs = [&] {
        for (; i < cp437.size() && cp437[i] >= 0x80; ++i) {
            const Utf8Form& form = forms[cp437[i] - 0x80];
            std::memcpy(to, form.bytes.data(), form.bytes.size()); // spare bytes are overwritten
            to += form.size;
        }
    };
#if defined(__SSE2__)
    auto load = [&](std::size_t at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&cp437[at]));
    };
    // Stored again after a glyph: up to 31 bytes on from the chunk's start.
    while (i + 32 <= cp437.size()) {
        const __m128i bytes = load(i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
        std::size_t placed = 0; // the chunk's bytes already behind `to`
        for (auto high = static_cast<unsigned>(_mm_movemask_epi8(bytes)); high != 0;
             high &= high - 1) {
            const auto at = static_cast<std::size_t>(std::countr_zero(high));
            to += at - placed;
            const Utf8Form& form = forms[cp437[i + at] - 0x80];
            std::memcpy(to, form.bytes.data(), form.bytes.size());
            to += form.size;
            placed = at + 1;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), load(i + placed));
        }
        to += 16 - placed;
        i += 16;
    }
#endif
    while (i < cp437.size()) {
        for (; i < cp437.size() && cp437[i] < 0x80; ++i) *to++ = cp437[i];
        glyphs();
    }
    return static_cast<std::size_t>(to - start);
}

} // namespace

Charset caller_charset() {
    return current;
}

void set_caller_charset(Charset charset) {
    current = charset;
}

void set_cp437_vouched(bool vouched) {
    cp437_vouched = vouched;
}

std::string_view charset_name(Charset charset) {
    return charset == Charset::utf8 ? "utf8" : "cp437";
}

void append_as_utf8(std::span<const std::uint8_t> cp437, std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    out.resize(start + cp437.size() * 3 + 16);
    out.resize(start + write_as_utf8(cp437, out.data() + start));
}

int put_in_caller_charset(CommBackend& backend, int byte) {
    const auto cp437 = static_cast<std::uint8_t>(byte & 0xFF);
    if (folds_c1() && opens_control(cp437)) {
        const int letter = host::cp437_ascii_letter(cp437);
        const int sent = backend.putch(letter);
        return sent == letter ? byte : sent;
    }
    if (current == Charset::cp437 || cp437 < 0x80) return backend.putch(byte);
    const Utf8Form& form = utf8_forms()[cp437 - 0x80];
    for (std::uint8_t i = 0; i < form.size; ++i) backend.putch(form.bytes[i]);
    return byte;
}

void write_in_caller_charset(CommBackend& backend, std::span<const std::uint8_t> bytes) {
    if (folds_c1() && std::any_of(bytes.begin(), bytes.end(), opens_control)) {
        static std::vector<std::uint8_t> folded;
        folded.assign(bytes.begin(), bytes.end());
        for (std::uint8_t& byte : folded)
            if (opens_control(byte))
                byte = static_cast<std::uint8_t>(host::cp437_ascii_letter(byte));
        return backend.write(folded);
    }
    if (current == Charset::cp437) return backend.write(bytes);
    // Grown, never shrunk: a block is translated without clearing room first.
    static std::vector<std::uint8_t> translated;
    if (translated.size() < bytes.size() * 3 + 16) translated.resize(bytes.size() * 3 + 16);
    backend.write(std::span(translated).first(write_as_utf8(bytes, translated.data())));
}

void Utf8Decoder::push(std::uint8_t byte, std::vector<std::uint8_t>& out) {
    if (size_ == 0) {
        if (byte < 0x80) {
            out.push_back(byte);
            return;
        }
        length_ = sequence_length(byte);
        if (length_ == 0) {
            out.push_back(broken_ == Broken::question_marks ? replacement : byte);
            return;
        }
        held_[size_++] = byte;
        return;
    }
    if (!fits(held_[0], size_, byte)) {
        settle(out);
        push(byte, out); // the byte that broke the sequence may start the next
        return;
    }
    held_[size_++] = byte;
    if (size_ < length_) return;
    char32_t code = held_[0] & (0x7F >> length_);
    for (std::size_t i = 1; i < length_; ++i) code = code << 6 | (held_[i] & 0x3F);
    size_ = 0;
    out.push_back(cp437_of(code));
}

// One "?", or the byte itself, for every byte of the sequence broken off.
void Utf8Decoder::settle(std::vector<std::uint8_t>& out) {
    if (broken_ == Broken::question_marks)
        out.insert(out.end(), size_, replacement);
    else
        out.insert(out.end(), held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(size_));
    size_ = 0;
}

void CallerTextDecoder::push(std::span<const std::uint8_t> bytes, Charset charset, host::Millis now,
                             std::vector<std::uint8_t>& out) {
    Utf8Decoder& decoder = charset == Charset::utf8 ? utf8_ : cp437_;
    for (const std::uint8_t byte : bytes) {
        const bool was_holding = cp437_.holding();
        decoder.push(byte, out);
        if (!was_holding && cp437_.holding()) begun_ = now;
    }
}

void CallerTextDecoder::settle(std::vector<std::uint8_t>& out) {
    cp437_.settle(out);
}

std::optional<host::Millis> CallerTextDecoder::deadline() const {
    if (!cp437_.holding()) return std::nullopt;
    return begun_ + caller_escape_wait;
}

void CallerTextDecoder::clear() {
    utf8_.clear();
    cp437_.clear();
}

} // namespace door
