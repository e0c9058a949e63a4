// F10: the sysop talks with the caller. With ANSI the screen is split into
// a window for each side; without it both type into one running text.
#include "door/console/chat.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "door/comm/caller_key_queue.h"
#include "door/comm/caller_keys.h"
#include "door/console/repaint.h"
#include "door/orb.h"
#include "door/session/session.h"
#include "door/session/wait.h"
#include "host/geometry.h"
#include "host/keys.h"
#include "screen/sysop_console.h"
#include "screen/teletype.h"
#include "screen/video.h"
#include "tasker/slice.h"

namespace {

using namespace std::chrono_literals;

constexpr int key_none = 0;
constexpr int key_form_feed = 12;
constexpr int key_space = 32;

constexpr int sysop_colour = palette::white;
constexpr int caller_colour = palette::light_cyan;
constexpr int last_column = host::screen_columns;
constexpr int row_bytes = host::screen_columns * 2;

door::SavedScreen chatbuffer;
std::array<unsigned char, 4 * row_bytes> scrollbuffer;

// The character at column (1-based) of a row UISave copied out.
unsigned char character_at(const unsigned char* saved_row, int column) {
    return saved_row[host::cell_offset(host::Row{1}, host::Column{column})];
}

// Between keys: the sysop's screen is shown and the host gets the time back.
void idle() {
    door::before_wait();
    timeslice();
}

// ---- Split screen -------------------------------------------------------

struct ChatWindow {
    int top, bottom, colour;
    int column, row;
};

struct SplitChat {
    ChatWindow sysop{1, 10, sysop_colour, 1, 1};
    ChatWindow caller{12, 21, caller_colour, 1, 12};
    const ChatWindow* active = &sysop;
};

// Erases the window of the colour and starts it again with its last four rows.
void ChatScroll(int colour) {
    const int top = colour == sysop_colour ? 1 : 12;
    UISave(top + 6, 1, top + 9, host::screen_columns, scrollbuffer.data());
    OrbGotoXY(1, top);
    for (int i = 0; i < 10; ++i) OrbPuts("\x1B[K\n");
    OrbGotoXY(1, top);
    OrbSetColor(colour, palette::black);
    for (std::size_t i = 0; i < scrollbuffer.size(); i += 2) OrbPutch(scrollbuffer[i]);
}

// Takes the partial last word of a full row (79 characters) back off the
// screen and leaves it, with the key behind it, in word for the next row.
void ChatWrap(std::string_view line, std::string& word, int key) {
    word.clear();
    if (key == key_space) return;
    const std::size_t space = line.rfind(' ');
    if (space == std::string_view::npos) {
        OrbPrintf("\n");
    } else {
        const auto column = static_cast<int>(space) + 1;
        for (int i = 0; i < last_column - column; ++i) OrbPuts("\b \b");
        word = line.substr(space + 1);
    }
    word.push_back(static_cast<char>(key & 0xFF));
}

void new_line(ChatWindow& window) {
    ++window.row;
    window.column = 1;
    if (window.row > window.bottom) {
        ChatScroll(window.colour);
        window.row = window.top + 4;
    }
    OrbGotoXY(window.column, window.row);
}

void wrap_word(ChatWindow& window, int key) {
    UISave(window.row, 1, window.row, host::screen_columns, scrollbuffer.data());
    std::string line;
    for (int i = 0; i < last_column - 1; ++i)
        line.push_back(static_cast<char>(character_at(scrollbuffer.data(), i + 1)));
    std::string word;
    ChatWrap(line, word, key);
    new_line(window);
    for (const char c : word) OrbPutch(static_cast<unsigned char>(c));
    window.column = static_cast<int>(word.size()) + 1;
}

void type_into(ChatWindow& window, int key) {
    if (door::is_extended_key(key)) return;
    if (key == host::key::enter || (key == key_space && window.column == last_column - 1)) {
        new_line(window);
    } else if (door::is_erase_key(key)) {
        if (window.column == 1) return;
        OrbPuts("\b \b");
        --window.column;
    } else if (window.column < last_column) {
        OrbPutch(key);
        ++window.column;
    } else {
        wrap_word(window, key);
    }
}

void activate(SplitChat& chat_state, const ChatWindow& window) {
    if (chat_state.active == &window) return;
    chat_state.active = &window;
    OrbSetColor(window.colour, palette::black);
    OrbGotoXY(window.column, window.row);
}

// False when the sysop ended the chat.
bool sysop_types(SplitChat& chat_state) {
    const int key = OrbGetch();
    if (key == key_form_feed || key == key_none) return true;
    activate(chat_state, chat_state.sysop);
    if (key == host::key::escape) return false;
    type_into(chat_state.sysop, key);
    return true;
}

// The caller's Escape is typed like any other key.
void caller_types(SplitChat& chat_state) {
    const int key = OrbGetch();
    if (key == key_form_feed) return;
    activate(chat_state, chat_state.caller);
    type_into(chat_state.caller, key);
}

void draw_split_screen() {
    OrbClrScr();
    OrbGotoXY(1, 11);
    OrbSetColor(palette::yellow, palette::black);
    for (int i = 0; i < host::screen_columns; ++i) OrbPutch(205);
    OrbGotoXY(33, 11);
    OrbPutch('[');
    OrbSetColor(palette::light_green, palette::black);
    OrbPuts(" Chat Mode ");
    OrbSetColor(palette::yellow, palette::black);
    OrbPutch(']');
    OrbGotoXY(1, 1);
    OrbSetColor(sysop_colour, palette::black);
}

void end_if_caller_gone() {
    if (door::hangup_requested() || (door::remote_session() && !OrbCommIsCarrier()))
        door::end_program(0, door::caller_gone_reason());
}

// A caller who hangs up, or a hang-up signal, ends the chat at once: no
// key from the caller can come, and the sysop may never press Escape.
void split_chat(const door::ScreenMark& mark) {
    draw_split_screen();
    SplitChat chat_state;
    for (;;) {
        if (UIKeyPressed()) {
            if (!sysop_types(chat_state)) break;
        } else if (door::remote_session() && door::caller_key_waiting()) {
            caller_types(chat_state);
        } else {
            end_if_caller_gone();
            idle();
        }
    }
    chat = 0;
    OrbSetColor(mark.foreground, mark.background);
    door::repaint_screen(chatbuffer, mark);
}

// ---- Running text -------------------------------------------------------

// At the end of a row (79 characters), the partial last word moves to the
// next row before the key is shown.
void PlainChatPutch(int key) {
    if (UICursorColumn() == last_column) {
        std::array<unsigned char, row_bytes> row{};
        UISave(UICursorRow(), 1, UICursorRow(), host::screen_columns, row.data());
        int space = 0;
        for (int column = 2; column < last_column; ++column)
            if (character_at(row.data(), column) == ' ') space = column;
        if (space != 0) {
            const int behind = last_column - 1 - space;
            for (int i = 0; i < behind; ++i) OrbPuts("\b \b");
            OrbPrintf(" \n");
            for (int column = space + 1; column < last_column; ++column)
                OrbPutch(character_at(row.data(), column));
        }
    }
    OrbPutch(key);
}

// Backspace, Enter and the space bar bypass the word wrap; keys without a
// character have nothing to show.
void plain_key(int key) {
    if (door::is_extended_key(key)) return;
    if (door::is_erase_key(key)) {
        OrbPuts("\b \b");
    } else if (key == host::key::enter) {
        OrbPrintf("\n\n");
    } else if (key == key_space) {
        OrbPutch(' ');
    } else {
        PlainChatPutch(key);
    }
}

void plain_chat(const door::ScreenMark& mark) {
    OrbPrintf("\nChat mode entered..........\n");
    for (;;) {
        end_if_caller_gone();
        bool typed = false;
        if (UIKeyPressed()) {
            const int key = OrbGetch();
            if (key == host::key::escape) break;
            if (key != key_none) plain_key(key);
            typed = true;
        }
        if (door::remote_session() && door::caller_key_waiting()) {
            plain_key(OrbGetch());
            typed = true;
        }
        if (!typed) idle();
    }
    chat = 0;
    OrbPrintf("\nChat mode ended..........\n");
    door::pause(1000ms);
    door::repaint_text(chatbuffer, mark);
}

} // namespace

void ChatMode() {
    chat = 1;
    const door::ScreenMark mark = door::mark_screen();
    UISave(1, 1, host::screen_rows, host::screen_columns, chatbuffer.data());
    if (OrbAnsiColor != 0)
        split_chat(mark);
    else
        plain_chat(mark);
}
