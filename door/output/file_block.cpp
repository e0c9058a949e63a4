// A screen file's block made into the caller's copy.
#include "door/output/file_block.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "door/output/vector_width.h"

namespace {

constexpr std::uint8_t line_feed = '\n';
constexpr std::uint8_t carriage_return = '\r';
constexpr std::uint8_t ctrl_z = 26;
// Room past the end of the copy: whole 16-byte stores may run over it.
constexpr std::size_t slack = 16;

struct Copied {
    std::size_t read = 0;
    std::size_t written = 0;
    bool ended = false; // a Ctrl-Z stopped the copy
};

// One byte of a file's text into the caller's copy: a carriage return and
// line feed, the common line end, are taken together; a lone carriage
// return is dropped, as the line feed brings its own.
bool copy_byte(std::span<const std::uint8_t> text, std::uint8_t* out, Copied& at) {
    std::uint8_t byte = text[at.read];
    if (byte == ctrl_z) return at.ended = true;
    ++at.read;
    if (byte == carriage_return) {
        if (at.read == text.size() || text[at.read] != line_feed) return false;
        byte = line_feed;
        ++at.read;
    }
    out[at.written++] = byte;
    if (byte == line_feed) out[at.written++] = carriage_return;
    return false;
}

// ---- A screen file's block ------------------------------------------------
//
// Where a file's lines end in CR LF, as sysops' editors save them, its
// caller's copy is the file's text with each CR LF swapped to LF CR: the
// same length, so it is made in place, 32 or 64 bytes at a time with no
// stop per line. A lone carriage return (dropped) or a lone line feed (a
// return added) changes the length: from the first one the rest of the
// block is copied into a buffer of its own.

#if defined(__SSE2__)
// Sixteen bytes of a file's text as the caller's copy has them, in the
// lanes before the first odd one: a lone carriage return, a lone line feed
// or a Ctrl-Z.
struct Group {
    __m128i bytes;
    unsigned odd = 0;      // a bit per odd lane
    bool pair_out = false; // lane 15 is a carriage return whose line feed comes next
};

// at[16] is read as well; pair_in says at[0] is the line feed of a pair
// whose carriage return came before.
Group caller_group(const std::uint8_t* at, bool pair_in) {
    const __m128i feeds = _mm_set1_epi8(static_cast<char>(line_feed));
    const __m128i returns = _mm_set1_epi8(static_cast<char>(carriage_return));
    const __m128i ends = _mm_set1_epi8(static_cast<char>(ctrl_z));
    const __m128i swap = _mm_set1_epi8(static_cast<char>(line_feed ^ carriage_return));
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const __m128i cr = _mm_cmpeq_epi8(bytes, returns);
    const __m128i lf = _mm_cmpeq_epi8(bytes, feeds);
    const __m128i firsts = _mm_and_si128(cr, _mm_cmpeq_epi8(next, feeds));
    const __m128i seconds =
        _mm_or_si128(_mm_slli_si128(firsts, 1), _mm_cvtsi32_si128(pair_in ? 0xFF : 0));
    const __m128i odd =
        _mm_or_si128(_mm_or_si128(_mm_andnot_si128(firsts, cr), _mm_andnot_si128(seconds, lf)),
                     _mm_cmpeq_epi8(bytes, ends));
    Group g;
    g.bytes = _mm_xor_si128(bytes, _mm_and_si128(_mm_or_si128(firsts, seconds), swap));
    g.odd = static_cast<unsigned>(_mm_movemask_epi8(odd));
    g.pair_out = (_mm_movemask_epi8(firsts) & 0x8000) != 0;
    return g;
}

// The group's lanes before `count` as the caller's copy has them, the rest
// as they were, so that they are read again unchanged.
__m128i first_lanes(const Group& g, const std::uint8_t* at, unsigned count) {
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i keep = _mm_cmplt_epi8(lanes, _mm_set1_epi8(static_cast<char>(count)));
    const __m128i was = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_or_si128(_mm_and_si128(keep, g.bytes), _mm_andnot_si128(keep, was));
}
#endif

// The group's last byte, a carriage return, is half of a CR LF.
bool feed_follows(const std::uint8_t* in, std::size_t next, std::size_t size) {
    return next < size && in[next] == line_feed;
}

// Whole groups from the front of in that are plain, each line feed just
// after a carriage return and each carriage return just before a line
// feed, with no Ctrl-Z: each goes to out, which may be in, with its CR LFs
// swapped. Returns the bytes done; pair is as for caller_group, on the way
// in and out.
std::size_t swap_plain_groups(const std::uint8_t* in, std::uint8_t* out, std::size_t size,
                              bool& pair) {
    std::size_t n = 0;
#if defined(__SSE2__)
    const __m128i feeds = _mm_set1_epi8(static_cast<char>(line_feed));
    const __m128i returns = _mm_set1_epi8(static_cast<char>(carriage_return));
    const __m128i ends = _mm_set1_epi8(static_cast<char>(ctrl_z));
    const __m128i swap = _mm_set1_epi8(static_cast<char>(line_feed ^ carriage_return));
    std::uint32_t carry = pair ? 1 : 0;
    for (; n + 32 <= size; n += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n + 16));
        const __m128i cr_low = _mm_cmpeq_epi8(low, returns);
        const __m128i cr_high = _mm_cmpeq_epi8(high, returns);
        const __m128i lf_low = _mm_cmpeq_epi8(low, feeds);
        const __m128i lf_high = _mm_cmpeq_epi8(high, feeds);
        const auto cr = static_cast<std::uint32_t>(_mm_movemask_epi8(cr_low)) |
                        static_cast<std::uint32_t>(_mm_movemask_epi8(cr_high)) << 16;
        const auto lf = static_cast<std::uint32_t>(_mm_movemask_epi8(lf_low)) |
                        static_cast<std::uint32_t>(_mm_movemask_epi8(lf_high)) << 16;
        const int end =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(low, ends), _mm_cmpeq_epi8(high, ends)));
        if (((cr << 1) | carry) != lf || end != 0) break;
        if ((cr >> 31) != 0 && !feed_follows(in, n + 32, size)) break;
        carry = cr >> 31;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n),
                         _mm_xor_si128(low, _mm_and_si128(_mm_or_si128(cr_low, lf_low), swap)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n + 16),
                         _mm_xor_si128(high, _mm_and_si128(_mm_or_si128(cr_high, lf_high), swap)));
    }
    pair = carry != 0;
#else
    (void)in;
    (void)out;
    (void)size;
    (void)pair;
#endif
    return n;
}

#if defined(DOOR_WIDE_VECTORS)
// The same, 64 bytes at a time.
__attribute__((target("avx2"))) std::size_t
swap_plain_groups_wide(const std::uint8_t* in, std::uint8_t* out, std::size_t size, bool& pair) {
    const __m256i feeds = _mm256_set1_epi8(static_cast<char>(line_feed));
    const __m256i returns = _mm256_set1_epi8(static_cast<char>(carriage_return));
    const __m256i ends = _mm256_set1_epi8(static_cast<char>(ctrl_z));
    const __m256i swap = _mm256_set1_epi8(static_cast<char>(line_feed ^ carriage_return));
    std::uint64_t carry = pair ? 1 : 0;
    std::size_t n = 0;
    for (; n + 64 <= size; n += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + n));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + n + 32));
        const __m256i cr_low = _mm256_cmpeq_epi8(low, returns);
        const __m256i cr_high = _mm256_cmpeq_epi8(high, returns);
        const __m256i lf_low = _mm256_cmpeq_epi8(low, feeds);
        const __m256i lf_high = _mm256_cmpeq_epi8(high, feeds);
        const std::uint64_t cr =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(cr_low)) |
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(cr_high)))
                << 32;
        const std::uint64_t lf =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(lf_low)) |
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(lf_high)))
                << 32;
        const __m256i end =
            _mm256_or_si256(_mm256_cmpeq_epi8(low, ends), _mm256_cmpeq_epi8(high, ends));
        if (((cr << 1) | carry) != lf || !_mm256_testz_si256(end, end)) break;
        if ((cr >> 63) != 0 && !feed_follows(in, n + 64, size)) break;
        carry = cr >> 63;
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out + n),
            _mm256_xor_si256(low, _mm256_and_si256(_mm256_or_si256(cr_low, lf_low), swap)));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out + n + 32),
            _mm256_xor_si256(high, _mm256_and_si256(_mm256_or_si256(cr_high, lf_high), swap)));
    }
    pair = carry != 0;
    return n;
}
#endif

std::size_t swap_plain(const std::uint8_t* in, std::uint8_t* out, std::size_t size, bool& pair) {
#if defined(DOOR_WIDE_VECTORS)
    if (door::wide_vectors()) return swap_plain_groups_wide(in, out, size, pair);
#endif
    return swap_plain_groups(in, out, size, pair);
}

// Swaps each CR LF of text to LF CR in place up to the first odd byte;
// returns where that is, or text.size().
std::size_t swap_line_ends(std::span<std::uint8_t> text) {
    std::uint8_t* in = text.data();
    bool pair = false;
    std::size_t n = swap_plain(in, in, text.size(), pair);
#if defined(__SSE2__)
    for (; n + 17 <= text.size(); n += 16) {
        const Group g = caller_group(in + n, pair);
        if (g.odd != 0) {
            const auto plain = static_cast<unsigned>(std::countr_zero(g.odd));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(in + n), first_lanes(g, in + n, plain));
            return n + plain;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(in + n), g.bytes);
        pair = g.pair_out;
    }
#endif
    if (pair) in[n++] = carriage_return; // the line feed of a pair swapped above
    while (n < text.size()) {
        const std::uint8_t byte = in[n];
        if (byte == carriage_return && n + 1 < text.size() && in[n + 1] == line_feed) {
            in[n++] = line_feed;
            in[n++] = carriage_return;
        } else if (byte == carriage_return || byte == line_feed || byte == ctrl_z) {
            return n;
        } else {
            ++n;
        }
    }
    return n;
}

// The caller's copy of a file's text into out, whatever its line ends: the
// plain groups at once, each odd byte on its own.
Copied copy_file_text(std::span<const std::uint8_t> text, std::uint8_t* out) {
    Copied at;
    bool pair = false;
    for (;;) {
        const std::size_t plain =
            swap_plain(text.data() + at.read, out + at.written, text.size() - at.read, pair);
        at.read += plain;
        at.written += plain;
#if defined(__SSE2__)
        if (at.read + 17 > text.size()) break;
        const Group g = caller_group(text.data() + at.read, pair);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at.written), g.bytes);
        if (g.odd == 0) {
            at.read += 16;
            at.written += 16;
            pair = g.pair_out;
            continue;
        }
        const auto first_odd = static_cast<std::size_t>(std::countr_zero(g.odd));
        at.read += first_odd;
        at.written += first_odd;
        pair = false; // an odd byte is never the line feed of a pair
        if (copy_byte(text, out, at)) return at;
#else
        break;
#endif
    }
    if (pair) {
        out[at.written++] = carriage_return;
        ++at.read;
    }
    while (at.read < text.size())
        if (copy_byte(text, out, at)) return at;
    return at;
}

// A buffer grown, never shrunk, and left unfilled: the kernel zeroes its
// pages on first use. Page-aligned like the block, for the kernel's copy
// out of it: its copy into a buffer a few bytes past a page boundary is
// several times slower on some processors.
class Room {
  public:
    std::uint8_t* at_least(std::size_t size) {
        if (size + slack > size_) {
            constexpr std::size_t page = 4096;
            const std::size_t bytes = (size + slack + page - 1) / page * page;
            data_.reset(static_cast<std::uint8_t*>(std::aligned_alloc(page, bytes)));
            size_ = data_ ? bytes : 0;
        }
        return data_.get();
    }

  private:
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t, Free> data_;
    std::size_t size_ = 0;
};

// The buffer of a block whose copy is not made in place.
Room file_room;

} // namespace

namespace door {

FileBlock prepare_file_block(std::span<std::uint8_t> raw) {
    const std::size_t same = swap_line_ends(raw);
    if (same == raw.size()) return {raw, false};
    if (raw[same] == ctrl_z) return {raw.first(same), true};
    if (same + 1 == raw.size() && raw[same] == carriage_return) return {raw.first(same), false};
    std::uint8_t* out = file_room.at_least(raw.size() * 2);
    if (out == nullptr) return {{}, true}; // no room for the copy: the display ends here
    std::memcpy(out, raw.data(), same);
    const Copied rest = copy_file_text(raw.subspan(same), out + same);
    return {{out, same + rest.written}, rest.ended};
}

} // namespace door
