// The local ANSI emulator: draws the door's output stream on rows 1-23 of
// the local screen, one character at a time, so a sequence may arrive in
// any number of pieces.
#include "door/output/emulator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "door/orb.h"
#include "door/output/status_line.h"
#include "door/output/vector_width.h"
#include "host/console.h"
#include "host/geometry.h"
#include "host/text.h"
#include "screen/teletype.h"
#include "screen/video.h"

int crow = 1, ccol = 1;

namespace {

constexpr int text_bottom = host::text_rows;
constexpr int last_column = host::screen_columns;
constexpr int blank = ' ';
constexpr int plain_attribute = palette::attribute(palette::light_grey, palette::black);
constexpr int status_attribute = palette::attribute(palette::black, palette::light_grey);
constexpr unsigned char escape = 27;

// Escape, bracket, parameter characters and the final character.
std::array<unsigned char, 255> buffer{};
// Bytes held in buffer, and so the state: 0 text, 1 escape, 2 bracket, 3+ parameters.
std::size_t esclen = 0;

unsigned char byte_at(int position) {
    return position >= 0 && static_cast<std::size_t>(position) < buffer.size()
               ? buffer[static_cast<std::size_t>(position)]
               : 0;
}

void store(unsigned char ch) {
    buffer[esclen++] = ch;
}

int first_parameter() {
    int n = 0;
    ParseNumber(2, &n);
    return n;
}

int row() {
    return UICursorRow();
}
int column() {
    return UICursorColumn();
}

// Every movement lands inside the text area, never on the status line.
void move_to(int r, int c) {
    UICursorMove(std::clamp(r, 1, text_bottom), std::clamp(c, 1, last_column));
}

void clear_text_area() {
    UIFill(1, 1, text_bottom, last_column, blank, plain_attribute);
    UICursorMove(1, 1);
}

// The cursor was left on the status line by output that bypassed the emulator.
void scroll_off_status_rows() {
    UIMove(2, 1, text_bottom, last_column, 1, 1);
    UIFill(text_bottom, 1, text_bottom, last_column, blank, plain_attribute);
    UIFill(host::status_top_row, 1, host::status_bottom_row, last_column, blank, status_attribute);
    UICursorMove(text_bottom, 1);
    DrawStatusLine();
}

using Action = void (*)();
struct Entry {
    unsigned char key;
    Action run;
};

template <std::size_t N> Action find(const std::array<Entry, N>& table, unsigned char key) {
    const auto hit =
        std::find_if(table.begin(), table.end(), [key](const Entry& e) { return e.key == key; });
    return hit == table.end() ? nullptr : hit->run;
}

// ---- Plain text controls --------------------------------------------------

void bell() {
    host::console().bell();
}
void backspace() {
    UIPutc(8);
}
void carriage_return() {
    UIPutc(13);
}
void line_feed() {
    UIPutc(10);
    UIPutc(13);
}
// Stops at columns 9, 17, ..., 73; from 73 on the row fills and wraps. Never
// more than eight spaces, whatever the cursor reports.
void tab() {
    UIPutc(blank);
    for (int i = 1; i < 8 && column() % 8 != 1; ++i) UIPutc(blank);
}
void escape_start() {
    buffer[0] = escape;
    esclen = 1;
}

constexpr std::array<Entry, 8> controls = {{{7, bell},
                                            {8, backspace},
                                            {9, tab},
                                            {10, line_feed},
                                            {12, clear_text_area},
                                            {13, carriage_return},
                                            {27, escape_start},
                                            {127, backspace}}};

// ---- Sequences without parameters -----------------------------------------

void cursor_up() {
    move_to(row() - 1, column());
}
void cursor_down() {
    move_to(row() + 1, column());
}
void cursor_right() {
    move_to(row(), column() + 1);
}
void cursor_left() {
    move_to(row(), column() - 1);
}
void cursor_home() {
    UICursorMove(1, 1);
}
void erase_to_eol() {
    UIFill(row(), column(), row(), last_column, blank, plain_attribute);
}
void save_cursor() {
    crow = row();
    ccol = column();
}
void restore_cursor() {
    move_to(crow, ccol);
}

constexpr std::array<Entry, 9> bare_sequences = {{{'A', cursor_up},
                                                  {'B', cursor_down},
                                                  {'C', cursor_right},
                                                  {'D', cursor_left},
                                                  {'F', cursor_home},
                                                  {'H', cursor_home},
                                                  {'K', erase_to_eol},
                                                  {'s', save_cursor},
                                                  {'u', restore_cursor}}};

// ---- Sequences with parameters --------------------------------------------

void cursor_up_by() {
    move_to(row() - first_parameter(), column());
}
void cursor_down_by() {
    move_to(row() + first_parameter(), column());
}
void cursor_right_by() {
    move_to(row(), column() + first_parameter());
}
void cursor_left_by() {
    move_to(row(), column() - first_parameter());
}

// "row;" without a column is ignored; a row alone goes to column 1.
void cursor_position() {
    int r = 0;
    const int after_row = ParseNumber(2, &r);
    if (byte_at(after_row) != ';') return move_to(r, 1);
    if (!bindigit(byte_at(after_row + 1))) return;
    int c = 0;
    ParseNumber(after_row + 1, &c);
    move_to(r, c);
}

void erase_display() {
    if (first_parameter() == 2) clear_text_area();
}

void device_status_report() {
    if (first_parameter() == 6) restore_cursor();
}

// An empty parameter, trailing ones included, counts as 0 (a reset).
void select_graphic_rendition() {
    int position = 2;
    do {
        int p = 0;
        position = ParseNumber(position, &p);
        const int attribute = SetTextAttribute(UIBack * 16 + UIFore, p);
        UIBack = attribute >> 4;
        UIFore = attribute & 15;
    } while (byte_at(position++) == ';');
}

constexpr std::array<Entry, 9> final_sequences = {{{'A', cursor_up_by},
                                                   {'B', cursor_down_by},
                                                   {'C', cursor_right_by},
                                                   {'D', cursor_left_by},
                                                   {'F', cursor_position},
                                                   {'H', cursor_position},
                                                   {'J', erase_display},
                                                   {'m', select_graphic_rendition},
                                                   {'n', device_status_report}}};

// Bytes that state 0 draws as they are: everything but the controls.
constexpr std::array<bool, 256> plain_table() {
    std::array<bool, 256> plain{};
    plain.fill(true);
    for (const Entry& e : controls) plain[e.key] = false;
    return plain;
}
constexpr std::array<bool, 256> plain = plain_table();

// Where the next byte below 32 or equal to 127 is, from `from` on, or
// text.size(): every control is one of those, most of those are not controls.
std::size_t next_low_byte(std::span<const std::uint8_t> text, std::size_t from) {
    std::size_t n = from;
#if defined(__SSE2__)
    const __m128i highest_low = _mm_set1_epi8(31);
    const __m128i del = _mm_set1_epi8(127);
    for (; n + 16 <= text.size(); n += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&text[n]));
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, highest_low), bytes);
        const int hits = _mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(bytes, del)));
        if (hits != 0)
            return n + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(hits)));
    }
#endif
    while (n < text.size() && text[n] >= 32 && text[n] != 127) ++n;
    return n;
}

// How many bytes from the front of text the teletype may draw as one run.
std::size_t plain_run(std::span<const std::uint8_t> text) {
    std::size_t n = 0;
    while ((n = next_low_byte(text, n)) < text.size() && plain[text[n]]) ++n;
    return n;
}

// A whole "escape [ parameters final" at the front of text whose final
// byte fits the buffer (a longer one is abandoned byte by byte): its
// length, or 0 when the bytes must go one at a time.
std::size_t whole_sequence(std::span<const std::uint8_t> text) {
    if (text.size() < 3 || text[0] != escape || text[1] != '[') return 0;
    if (!host::is_digit(text[2])) return 3; // a bare sequence, or a stray byte that ends it
    std::size_t n = 3;
    while (n < text.size() && n < buffer.size() && (host::is_digit(text[n]) || text[n] == ';')) ++n;
    return n < text.size() && n < buffer.size() ? n + 1 : 0;
}

// What the states do with such a sequence, byte for byte, in one step.
void run_whole_sequence(std::span<const std::uint8_t> sequence) {
    const unsigned char final = sequence.back();
    const bool bare = sequence.size() == 3;
    std::copy(sequence.begin(), bare ? sequence.end() - 1 : sequence.end(), buffer.begin());
    esclen = 0;
    if (const Action run = find(bare ? bare_sequences : final_sequences, final)) run();
}

// ---- Output that scrolls at the bottom row --------------------------------
//
// Text, carriage returns, tabs, colour changes and line feeds written with
// the cursor on the last text row keep it there, and every line feed
// scrolls. Of a long stretch of such output only what its last
// text_bottom - 1 line feeds bring up stays on the screen: everything
// before them scrolls off unseen. So the front of the stretch is not
// drawn; only the colours it leaves are kept, and the text area scrolls
// once, as the line feed where drawing resumes would have scrolled it.

// The colours after an SGR sequence whose parameters (digits and ";", a
// digit first) are given; an empty parameter counts as 0.
int after_colours(std::span<const std::uint8_t> parameters, int attribute) {
    std::uint16_t n = 0;
    for (const std::uint8_t ch : parameters) {
        if (ch == ';') {
            attribute = SetTextAttribute(attribute, n);
            n = 0;
        } else {
            n = static_cast<std::uint16_t>(n * 10 + (ch - '0'));
        }
    }
    return SetTextAttribute(attribute, n);
}

// The length of a whole SGR sequence at the front of text, or 0.
std::size_t colour_sequence(std::span<const std::uint8_t> text) {
    const std::size_t length = whole_sequence(text);
    return length > 3 && text[length - 1] == 'm' ? length : 0;
}

std::span<const std::uint8_t> parameters_of(std::span<const std::uint8_t> sequence) {
    return sequence.subspan(2, sequence.size() - 3);
}

// The colours at the end of text, where every escape starts a colour
// sequence. Found from the last sequence whose colours do not depend on
// those before it (a reset among its parameters; with every bit either
// forced or passed through, all bits clear and all bits set tell), then
// forward from there.
int colours_at_end(std::span<const std::uint8_t> text, int attribute) {
    std::size_t from = 0;
    for (std::size_t before = text.size(); before > 0;) {
        const void* found = ::memrchr(text.data(), escape, before);
        if (found == nullptr) break;
        before = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - text.data());
        const std::span<const std::uint8_t> sequence =
            text.subspan(before, colour_sequence(text.subspan(before)));
        const int cleared = after_colours(parameters_of(sequence), 0x00);
        if (cleared == after_colours(parameters_of(sequence), 0xFF)) {
            attribute = cleared;
            from = before + sequence.size();
            break;
        }
    }
    while (const void* found = std::memchr(text.data() + from, escape, text.size() - from)) {
        from = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - text.data());
        const std::span<const std::uint8_t> sequence =
            text.subspan(from, colour_sequence(text.subspan(from)));
        attribute = after_colours(parameters_of(sequence), attribute);
        from += sequence.size();
    }
    return attribute;
}

bool is_stretch_stop(std::uint8_t ch) {
    return ch == 7 || ch == 8 || ch == 12 || ch == escape || ch == 127;
}

struct LineStart {
    std::size_t at = 0; // just after a line feed; 0 for none
    int attribute = 0;  // the colours there
};

// Where the next byte that could end a stretch of output at the bottom row
// is, from `from` on, or text.size(): a bell, backspace, form feed, delete
// or escape. Line feeds, returns, tabs and other control glyphs keep the
// cursor on the row; only the escapes are common.
std::size_t next_stretch_stop(std::span<const std::uint8_t> text, std::size_t from) {
    std::size_t n = from;
#if defined(__SSE2__)
    const __m128i bells = _mm_set1_epi8(7);
    const __m128i backspaces = _mm_set1_epi8(8);
    const __m128i form_feeds = _mm_set1_epi8(12);
    const __m128i escapes = _mm_set1_epi8(static_cast<char>(escape));
    const __m128i deletes = _mm_set1_epi8(127);
    for (; n + 16 <= text.size(); n += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&text[n]));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, bells), _mm_cmpeq_epi8(bytes, backspaces)),
            _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, form_feeds), _mm_cmpeq_epi8(bytes, escapes)),
                _mm_cmpeq_epi8(bytes, deletes)));
        const int hits = _mm_movemask_epi8(hit);
        if (hits != 0)
            return n + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(hits)));
    }
#endif
    while (n < text.size() && !is_stretch_stop(text[n])) ++n;
    return n;
}

// Where a stretch that may scroll at the bottom row ends, from `n` on: at
// the first byte that could move the cursor off the last row, clear, ring
// or start a sequence other than a colour one.
std::size_t stretch_end(std::span<const std::uint8_t> text, std::size_t n) {
    while ((n = next_stretch_stop(text, n)) < text.size()) {
        const std::size_t length = text[n] == escape ? colour_sequence(text.subspan(n)) : 0;
        if (length == 0) break;
        n += length;
    }
    return n;
}

#if defined(DOOR_WIDE_VECTORS)
// 64 bytes as bit masks: the stretch's stops, the escapes among them, and
// the bytes that may stand among a sequence's parameters.
struct StopMasks {
    std::uint64_t stops = 0, escapes = 0, parameters = 0;
};

__attribute__((target("avx2"))) StopMasks stop_masks(const std::uint8_t* at) {
    const __m256i bells = _mm256_set1_epi8(7);
    const __m256i backspaces = _mm256_set1_epi8(8);
    const __m256i form_feeds = _mm256_set1_epi8(12);
    const __m256i escapes = _mm256_set1_epi8(static_cast<char>(escape));
    const __m256i deletes = _mm256_set1_epi8(127);
    const __m256i zeros = _mm256_set1_epi8('0');
    const __m256i nines = _mm256_set1_epi8(9);
    const __m256i semicolons = _mm256_set1_epi8(';');
    StopMasks masks;
    for (int half = 0; half < 2; ++half) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32 * half));
        const __m256i escape_hits = _mm256_cmpeq_epi8(bytes, escapes);
        const __m256i stops = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(bytes, bells), _mm256_cmpeq_epi8(bytes, backspaces)),
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, form_feeds), escape_hits),
                            _mm256_cmpeq_epi8(bytes, deletes)));
        const __m256i digits = _mm256_sub_epi8(bytes, zeros);
        const __m256i parameters =
            _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(digits, nines), digits),
                            _mm256_cmpeq_epi8(bytes, semicolons));
        const int shift = 32 * half;
        masks.stops |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(stops))}
                       << shift;
        masks.escapes |=
            std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(escape_hits))} << shift;
        masks.parameters |=
            std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(parameters))} << shift;
    }
    return masks;
}

// colour_sequence of the escape at bit `at` of the 64 bytes from `chunk`:
// where its parameters end is read from the masks, unless they run past
// the 64 bytes.
std::size_t colour_sequence_at(std::span<const std::uint8_t> text, std::size_t chunk, unsigned at,
                               const StopMasks& masks) {
    const std::span<const std::uint8_t> rest = text.subspan(chunk + at);
    if (at + 2 >= 64) return colour_sequence(rest);
    if (rest[1] != '[' || !host::is_digit(rest[2])) return 0;
    const unsigned end =
        at + 2 + static_cast<unsigned>(std::countr_zero(~(masks.parameters >> (at + 2))));
    if (end >= 64) return colour_sequence(rest);
    return text[chunk + end] == 'm' ? end - at + 1 : 0;
}

// stretch_end from the front of text, 64 bytes at a time.
__attribute__((target("avx2"))) std::size_t stretch_end_wide(std::span<const std::uint8_t> text) {
    std::size_t chunk = 0;
    while (chunk + 64 <= text.size()) {
        const StopMasks masks = stop_masks(text.data() + chunk);
        std::size_t next = chunk + 64;
        for (std::uint64_t stops = masks.stops; stops != 0;) {
            const auto at = static_cast<unsigned>(std::countr_zero(stops));
            const std::size_t length =
                (masks.escapes >> at & 1) != 0 ? colour_sequence_at(text, chunk, at, masks) : 0;
            if (length == 0) return chunk + at;
            const std::size_t after = at + length;
            if (after >= 64) {
                next = chunk + after;
                break;
            }
            stops &= ~std::uint64_t{0} << after;
        }
        chunk = next;
    }
    return stretch_end(text, chunk);
}
#endif

std::size_t stretch_end(std::span<const std::uint8_t> text) {
#if defined(DOOR_WIDE_VECTORS)
    if (door::wide_vectors()) return stretch_end_wide(text);
#endif
    return stretch_end(text, 0);
}

// How much of the front of text scrolls off unseen, and the colours after
// it. Line feeds are found from the stretch's end: only the last few count.
LineStart scrolled_off(std::span<const std::uint8_t> text, std::size_t& looked) {
    const std::size_t n = stretch_end(text);
    looked = n;
    // Drawing resumes after the line feed text_bottom line feeds before the
    // stretch's end: the rows the last text_bottom - 1 bring up stay.
    std::size_t at = n;
    for (int found = 0; found < text_bottom; ++found) {
        const void* line_feed = ::memrchr(text.data(), '\n', at);
        if (line_feed == nullptr) return {};
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(line_feed) - text.data());
    }
    ++at;
    return {at, colours_at_end(text.first(at), UIBack * 16 + UIFore)};
}

// Drawing resumes just after a line feed of a stretch that scrolls at the
// bottom row, with the colours of that place; the line feed's own scroll
// leaves the bottom row blank.
void resume_after_scrolled_off(const LineStart& start) {
    UIBack = start.attribute >> 4;
    UIFore = start.attribute & 15;
    screen::scroll_text_rows();
    UICursorMove(text_bottom, 1);
}

bool cursor_in_text_area() {
    return row() >= 1 && row() <= text_bottom && column() >= 1 && column() <= last_column;
}

// ---- States ---------------------------------------------------------------

void plain_text(unsigned char ch) {
    if (const Action run = find(controls, ch)) return run();
    UIPutc(ch);
}

void escape_seen(unsigned char ch) {
    if (ch == '[') return store(ch);
    UIPutc(escape);
    if (ch == escape) return; // the new escape starts the sequence
    UIPutc(ch);
    esclen = 0;
}

void bracket_seen(unsigned char ch) {
    if (bindigit(ch)) return store(ch);
    esclen = 0;
    if (const Action run = find(bare_sequences, ch)) run();
}

void collecting(unsigned char ch) {
    if (bindigit(ch) || ch == ';') {
        store(ch);
        if (esclen == buffer.size()) esclen = 0; // over-long: abandoned
        return;
    }
    buffer[esclen] = ch;
    esclen = 0;
    if (const Action run = find(final_sequences, ch)) run();
}

} // namespace

int ParseNumber(int position, int* value) {
    std::uint16_t n = 0;
    while (bindigit(byte_at(position))) {
        n = static_cast<std::uint16_t>(n * 10 + (byte_at(position) - '0'));
        ++position;
    }
    *value = n;
    return position;
}

void LocalPutch(int character) {
    const auto ch = static_cast<unsigned char>(character & 0xFF);
    if (row() > text_bottom) scroll_off_status_rows();
    switch (esclen) {
    case 0:
        return plain_text(ch);
    case 1:
        return escape_seen(ch);
    case 2:
        return bracket_seen(ch);
    default:
        return collecting(ch);
    }
}

namespace door {

namespace {

// The same as LocalPutch on every byte: runs of plain text in state 0 go to
// the teletype whole, what would scroll off unseen is not drawn at all, the
// rest goes one byte at a time. In a file's caller copy every carriage
// return follows a line feed and is the caller's alone: those are skipped.
// No run, sequence or stretch that scrolls off holds one, as a line feed
// ends each, so they are met only where the next step starts.
template <bool file_copy> void write_local(std::span<const std::uint8_t> text) {
    // No look for output that scrolls off starts before the last one
    // ended, so no byte is looked at twice.
    std::size_t looked_to = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::span<const std::uint8_t> rest = text.subspan(at);
        if (file_copy && rest.front() == '\r') {
            ++at;
            continue;
        }
        if (esclen == 0 && cursor_in_text_area()) {
            if (at >= looked_to && row() == text_bottom) {
                std::size_t looked = 0;
                const LineStart start = scrolled_off(rest, looked);
                looked_to = at + looked;
                if (start.at != 0) {
                    resume_after_scrolled_off(start);
                    at += start.at;
                    continue;
                }
            }
            if (const std::size_t run = plain_run(rest)) {
                screen::put_run(rest.first(run));
                at += run;
                continue;
            }
            if (const std::size_t length = whole_sequence(rest)) {
                run_whole_sequence(rest.first(length));
                at += length;
                continue;
            }
        }
        LocalPutch(rest.front());
        ++at;
    }
}

} // namespace

void local_write(std::span<const std::uint8_t> text) {
    write_local<false>(text);
}

void local_write_file(std::span<const std::uint8_t> caller_copy) {
    write_local<true>(caller_copy);
}

} // namespace door

void LocalPuts(const char* text) {
    if (!text) return;
    for (; *text; ++text) LocalPutch(static_cast<unsigned char>(*text));
}

void LocalSetColor(int foreground, int background) {
    std::array<char, 16> text{};
    LocalPuts(ibmtoansi(foreground | (background << 4), text.data()));
}

namespace door {

void reset_emulator() {
    buffer.fill(0);
    esclen = 0;
    crow = 1;
    ccol = 1;
}

} // namespace door
