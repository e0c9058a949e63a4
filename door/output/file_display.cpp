// Showing a prepared text or ANSI screen to both sides, 22 lines a page.
#include "door/orb.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <span>

#include "door/output/file_block.h"
#include "door/output/output.h"
#include "host/fd.h"
#include "host/keys.h"
#include "host/text.h"

namespace {

constexpr int page_lines = 22;

struct Variant {
    const char* prompt;
    const char* blank; // the prompt's length in spaces between two carriage returns
    bool breakable;
};

constexpr Variant plain{"<N>onstop or <ENTER> for more? ", "\r                               \r",
                        false};
constexpr Variant breakable{"<S>top, <N>onstop or <ENTER> for more? ",
                            "\r                                       \r", true};

enum class Answer { more, nonstop, stop };

Answer ask(const Variant& variant) {
    OrbPuts(variant.prompt);
    Answer answer;
    for (;;) {
        int key = host::ascii_upper(OrbGetch());
        if (key == host::key::enter)
            answer = Answer::more;
        else if (key == 'N')
            answer = Answer::nonstop;
        else if (key == 'S' && variant.breakable)
            answer = Answer::stop;
        else
            continue;
        break;
    }
    OrbPuts(variant.blank);
    return answer;
}

// Only the space bar stops; any other key pressed during output is dropped.
bool space_bar_pressed() {
    return OrbKeyPressed() && OrbGetch() == ' ';
}

// Where the page stands: the lines shown since the last prompt.
struct Page {
    int lines = 0;
    bool nonstop = false;
};

// How much of text goes out as one block: up to the line feed that fills
// the page, or all of it. The breakable variant looks for the space bar
// after every character.
std::size_t shown_at_once(std::span<const std::uint8_t> text, const Variant& variant, Page& page,
                          bool& page_full) {
    const std::size_t limit = variant.breakable ? 1 : text.size();
    if (page.nonstop) return limit;
    for (std::size_t n = 0; n < limit;) {
        const void* line_feed = std::memchr(text.data() + n, '\n', limit - n);
        if (line_feed == nullptr) break;
        n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(line_feed) - text.data()) + 1;
        if (++page.lines == page_lines) {
            page_full = true;
            return n;
        }
    }
    return limit;
}

// A line feed goes out with the carriage return the caller's copy puts
// behind it, so that no prompt and no stop comes between them.
std::size_t with_its_return(std::span<const std::uint8_t> text, std::size_t n) {
    return n < text.size() && text[n - 1] == '\n' && text[n] == '\r' ? n + 1 : n;
}

// Shows a block's caller copy; false once the reader stopped the display.
bool show(std::span<const std::uint8_t> text, const Variant& variant, Page& page) {
    while (!text.empty()) {
        bool page_full = false;
        const std::size_t n = with_its_return(text, shown_at_once(text, variant, page, page_full));
        door::put_file_text(text.first(n));
        text = text.subspan(n);
        if (variant.breakable && space_bar_pressed()) {
            OrbPutch(10);
            OrbSetColor(palette::light_grey, palette::black);
            return false;
        }
        if (!page_full) continue;
        page.lines = 0;
        Answer answer = ask(variant);
        if (answer == Answer::stop) return false;
        page.nonstop = answer == Answer::nonstop;
    }
    return true;
}

// Screen files are read in large blocks: a sysop's ANSI art runs to
// megabytes, and each block costs the local screen a redraw of its last rows.
void display(const char* path, const Variant& variant) {
    host::FilePtr file(path ? std::fopen(path, "rb") : nullptr);
    if (!file) return;
    // Page-aligned: the kernel's copy into a buffer that starts a few bytes
    // past a page boundary is several times slower.
    alignas(4096) static std::array<std::uint8_t, 256 * 1024> block;
    Page page;
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
        const door::FileBlock text = door::prepare_file_block(std::span(block.data(), got));
        if (!show(text.caller, variant, page) || text.ended || got == 0) return;
    }
}

} // namespace

void OrbDisplayFile(const char* path) {
    display(path, plain);
}

void OrbDisplayBreakableFile(const char* path) {
    display(path, breakable);
}
