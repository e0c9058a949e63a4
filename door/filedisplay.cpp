// Showing a prepared text or ANSI screen to both sides, 22 lines a page.
#include <cstdio>

#include "door/door.h"
#include "host/text.h"

namespace {

constexpr int page_lines = 22;
constexpr int ctrl_z = 26;
constexpr int key_enter = 13;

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
        if (key == key_enter)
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

void display(const char* path, const Variant& variant) {
    FilePtr file(path ? std::fopen(path, "rb") : nullptr);
    if (!file) return;
    int lines = 0;
    bool nonstop = false;
    for (int c; (c = std::getc(file.get())) != EOF && c != ctrl_z;) {
        if (c == '\r') continue;
        OrbPutch(c);
        if (variant.breakable && space_bar_pressed()) {
            OrbPutch(10);
            OrbSetColor(7, 0);
            return;
        }
        if (c != '\n' || nonstop || ++lines < page_lines) continue;
        lines = 0;
        Answer answer = ask(variant);
        if (answer == Answer::stop) return;
        nonstop = answer == Answer::nonstop;
    }
}

} // namespace

void OrbDisplayFile(const char* path) {
    display(path, plain);
}

void OrbDisplayBreakableFile(const char* path) {
    display(path, breakable);
}
