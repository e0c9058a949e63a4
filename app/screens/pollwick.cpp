// The spine of the application: start the door, run the menu until the
// caller quits, say goodbye. Every booth operation starts from here.
#include "app/screens/pollwick.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "app/screens/booth_screen.h"
#include "app/screens/booths.h"
#include "app/screens/features.h"
#include "app/screens/moderation.h"
#include "app/screens/standing.h"
#include "door/orb.h"
#include "host/clock.h"
#include "host/fd.h"
#include "host/text.h"

namespace {

// POLLWICK_VERSION comes from the project version in CMakeLists.txt.
constexpr const char* door_title = "Pollwick! v" POLLWICK_VERSION;

constexpr std::int16_t quit_code = 0;
constexpr std::int16_t redraw_code = 1000;

void read_date() {
    host::LocalTime now = host::clock().now();
    date.day = static_cast<std::uint8_t>(now.day);
    date.month = static_cast<std::uint8_t>(now.month);
    date.year = static_cast<std::uint16_t>(now.year);
    date.day_of_week = static_cast<std::uint8_t>(now.day_of_week);
}

void pause_for_key() {
    OrbSetColor(palette::light_blue, palette::black);
    OrbPrintf("\n\nPress enter to continue.");
    OrbGetch();
}

void common_ending() {
    data_filename[0] = '\0';
    vtd_file[0] = '\0';
    pause_for_key();
}

bool selected_booth() {
    booth_count booths = list_booth();
    return booths != 0 && get_filename(booths) != 0;
}

void vote_and_show() {
    if (data_filename[0] != '\0' && vote_booth()) view_results();
}

bool wants_to_change_vote() {
    OrbSetColor(palette::light_blue, palette::black);
    OrbPrintf("\n\nYou have already voted on this booth.");
    standing::show_own_vote();
    OrbPrintf("\nWould you like to change your vote? (Y/N) ");
    return booth_screen::read_yes_no();
}

void create_action() {
    if (create_booth() && vote_booth()) view_results();
    common_ending();
}

// Voting and withdrawing share this gate: a refusal for a security level that
// may not vote, otherwise the caller picks a booth.
bool voter_selected_booth() {
    if (!features::may_vote()) {
        OrbClrScr();
        booth_screen::refuse("Your security level may not vote.");
        return false;
    }
    return selected_booth();
}

void vote_action() {
    if (voter_selected_booth()) {
        if (booth_screen::selected_booth_closed())
            booth_screen::refuse("\n\nThis booth is closed.");
        else if (!voted_yet() || (!votes_unreadable() && wants_to_change_vote()))
            vote_and_show();
    }
    common_ending();
}

void list_action() {
    list_booth();
    pause_for_key();
}

void delete_action() {
    booth_count booths = list_booth();
    if (booths != 0 && get_filename(booths) != 0) delete_booth(booths);
    common_ending();
}

void not_voted_action() {
    vote_new();
    common_ending();
}

void ansi_toggle_action() {
    OrbAnsiColor = OrbAnsiColor ? 0 : 1;
}

void results_action() {
    if (selected_booth()) view_results();
    common_ending();
}

void close_action() {
    if (selected_booth()) close_booth();
    common_ending();
}

void approve_action() {
    if (selected_booth()) approve_booth();
    common_ending();
}

void withdraw_action() {
    // withdraw_vote refuses a closed booth itself.
    if (voter_selected_booth()) withdraw_vote();
    common_ending();
}

// The menu, one row per key in the built-in menu's and the prompt's order:
// the key (either case), the code menu() returns, what it starts, its line
// in the built-in menu and the setting that offers it (none: always).
struct MenuEntry {
    char letter;
    std::int16_t code;
    void (*action)();
    const char* line;
    bool features::Features::*setting;
};
constexpr std::array<MenuEntry, 11> menu_entries{{
    {'V', 2, vote_action, "(V)ote on a booth", nullptr},
    {'C', 1, create_action, "(C)reate a booth", nullptr},
    {'R', 7, results_action, "(R)esults of a booth", nullptr},
    {'L', 3, list_action, "(L)ist booths", nullptr},
    {'D', 4, delete_action, "(D)elete a booth", nullptr},
    {'S', 8, close_action, "Clo(s)e a booth", &features::Features::closing},
    {'N', 5, not_voted_action, "(N)ot yet voted on", nullptr},
    {'W', 9, withdraw_action, "(W)ithdraw a vote", &features::Features::withdraw},
    {'P', 10, approve_action, "A(p)prove a booth", &features::Features::approving},
    {'A', 6, ansi_toggle_action, "(A)NSI color on/off", nullptr},
    {'Q', quit_code, nullptr, "(Q)uit", nullptr},
}};

bool offered(const MenuEntry& entry, const features::Features& by = features::current) {
    return entry.setting == nullptr || by.*(entry.setting);
}

// A key of 256 or more (an extended key from either side) is no letter,
// whatever its low byte.
const MenuEntry* entry_of_key(int key) {
    const std::optional<char> character = booth_screen::character_of(key);
    if (!character) return nullptr;
    for (const MenuEntry& entry : menu_entries)
        if (offered(entry) &&
            host::ascii_upper(static_cast<unsigned char>(*character)) == entry.letter)
            return &entry;
    return nullptr;
}

void print_builtin_menu() {
    OrbPrintf("\n\n\t\t\tPollwick! Main Menu\n");
    for (const MenuEntry& entry : menu_entries)
        if (offered(entry)) OrbPrintf("\n\t\t\t%s", entry.line);
    OrbPrintf("\n\n");
}

std::string choice_prompt() {
    std::string prompt = "Your Choice (";
    for (const MenuEntry& entry : menu_entries) {
        if (!offered(entry)) continue;
        prompt += entry.letter;
        prompt += ' ';
    }
    prompt.back() = ')';
    return prompt + ": ";
}

void run_action(std::int16_t code) {
    for (const MenuEntry& entry : menu_entries)
        if (entry.code == code && entry.action) entry.action();
}

// A menu screen is a small file; a larger one is shown but not searched.
constexpr std::size_t screen_search_limit = 1 << 20;

std::string screen_bytes(const char* name) {
    std::string bytes;
    if (host::FilePtr file = host::open_stream(name, "rb")) {
        std::array<char, 4096> block{};
        std::size_t got = 0;
        while (bytes.size() < screen_search_limit &&
               (got = std::fread(block.data(), 1, block.size(), file.get())) > 0)
            bytes.append(block.data(), got);
    }
    return bytes;
}

// The sysop's screen is shown unless it lacks a key that a setting turned
// on; without settings it is always shown, as it always was.
bool screen_shows_set_keys(const char* name) {
    const auto set_key = [](const MenuEntry& entry) { return entry.setting && offered(entry); };
    // Nothing to look for: a screen of megabytes is not read an extra time.
    if (std::ranges::none_of(menu_entries, set_key)) return true;
    const std::string shown = menu_letters_shown(screen_bytes(name));
    for (const MenuEntry& entry : menu_entries)
        if (set_key(entry) && shown.find(entry.letter) == std::string::npos) return false;
    return true;
}

// The sysop's own screen when there is one, else the built-in menu.
void show_menu_screen() {
    const char* name = OrbAnsiColor ? "menu.scr" : "menu.txt";
    if (std::FILE* test = std::fopen(name, "r")) {
        std::fclose(test);
        if (screen_shows_set_keys(name)) {
            OrbDisplayFile(name);
            return;
        }
    }
    if (OrbAnsiColor) OrbSetColor(palette::light_magenta, palette::black);
    print_builtin_menu();
}

// An escape sequence's bytes after ESC: a CSI to its final byte, else one.
std::size_t escape_length(std::string_view rest) {
    if (rest.empty() || rest[0] != '[') return rest.empty() ? 0 : 1;
    std::size_t at = 1;
    while (at < rest.size() && !(rest[at] >= 0x40 && rest[at] <= 0x7E)) ++at;
    return std::min(at + 1, rest.size());
}

std::string without_escapes(std::string_view screen) {
    std::string text;
    for (std::size_t at = 0; at < screen.size(); ++at) {
        if (screen[at] == '\x1b')
            at += escape_length(screen.substr(at + 1));
        else
            text.push_back(screen[at]);
    }
    return text;
}

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

std::string menu_letters(const features::Features& features) {
    std::string letters;
    for (const MenuEntry& entry : menu_entries)
        if (offered(entry, features)) letters += entry.letter;
    return letters;
}

std::string menu_letters_shown(std::string_view screen) {
    const std::string text = without_escapes(screen);
    std::string shown;
    for (std::size_t at = 0; at + 2 < text.size(); ++at) {
        const char open = text[at], letter = text[at + 1], close = text[at + 2];
        if (!is_letter(letter) || !((open == '(' && close == ')') || (open == '[' && close == ']')))
            continue;
        const char upper = static_cast<char>(host::ascii_upper(letter));
        if (shown.find(upper) == std::string::npos) shown += upper;
    }
    std::string in_menu_order;
    for (const MenuEntry& entry : menu_entries)
        if (shown.find(entry.letter) != std::string::npos) in_menu_order += entry.letter;
    return in_menu_order;
}

std::int16_t menu() {
    OrbClrScr();
    show_menu_screen();
    OrbSetColor(palette::light_blue, palette::black);
    OrbPrintf("%s", choice_prompt().c_str());
    const MenuEntry* entry = entry_of_key(OrbGetch());
    return entry ? entry->code : redraw_code;
}

void menu_loop() {
    std::int16_t choice = 1;
    while (choice > quit_code) {
        std::snprintf(OrbDoorName, sizeof OrbDoorName, "%s", door_title);
        choice = menu();
        run_action(choice);
    }
}

void farewell_screen() {
    OrbClrScr();
    OrbSetColor(palette::light_magenta, palette::black);
    OrbPrintf("\n\n\n\n\n                    Now returning to");
    OrbSetColor(palette::white, palette::black);
    OrbPrintf(" %s", OrbBBSName);
    OrbSetColor(palette::light_blue, palette::black);
    OrbPrintf("\n\n                    Pollwick!");
    OrbSetColor(palette::light_magenta, palette::black);
    OrbPrintf(" is a free voting booth door.");
}

void declare_application() {
    OrbSetApplication("pollwick", door_title, "pollwick.log");
}

int pollwick_main(int argc, char** argv) {
    declare_application();
    features::declare_settings();
    OrbInitialize(argc, argv);
    features::take_settings();
    read_date();
    menu_loop();
    farewell_screen();
    return 0;
}
