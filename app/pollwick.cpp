// The spine of the application: start the door, run the menu until the
// caller quits, say goodbye. Every booth operation starts from here.
#include "app/pollwick.h"

#include <array>
#include <cstdio>

#include "app/booth_screen.h"
#include "app/booths.h"
#include "app/features.h"
#include "door/orb.h"
#include "host/clock.h"

namespace {

// POLLWICK_VERSION comes from the project version in CMakeLists.txt.
constexpr const char* door_title = "Pollwick! v" POLLWICK_VERSION;

// Ends menu_loop, which runs while the choice is above this value.
constexpr std::int16_t quit_code = 0;
// Lies beyond the end of actions, so run_action does nothing and the loop shows the menu again.
constexpr std::int16_t redraw_code = 1000;

constexpr std::int16_t close_code = 8;
constexpr std::int16_t withdraw_code = 9;

struct MenuKey {
    char upper, lower;
    std::int16_t code;
};
// Each code from 1 to 9 is an index into actions, so a change of order there must be matched here.
constexpr std::array<MenuKey, 10> menu_keys{{
    {'C', 'c', 1},
    {'V', 'v', 2},
    {'L', 'l', 3},
    {'D', 'd', 4},
    {'N', 'n', 5},
    {'A', 'a', 6},
    {'R', 'r', 7},
    {'S', 's', close_code},
    {'W', 'w', withdraw_code},
    {'Q', 'q', quit_code},
}};

// The actions that a setting turns on are keys only while it is on.
bool offered(std::int16_t code) {
    // A key whose setting is off is treated like an unknown one: code_of_key goes on to
    // redraw_code.
    if (code == close_code) return features::current.closing;
    if (code == withdraw_code) return features::current.withdraw;
    return true;
}

// Takes either case: 'v' and 'V' both give 2, which is vote_action.
std::int16_t code_of_key(int key) {
    // Only the low byte is compared; higher bits of the key value are dropped.
    const int character = key & 0xFF;
    for (const MenuKey& entry : menu_keys)
        if ((character == entry.upper || character == entry.lower) && offered(entry.code))
            return entry.code;
    return redraw_code;
}

// Fills the shared date once, before the menu starts; the lines of the error log take their day
// from it.
void read_date() {
    host::LocalTime now = host::clock().now();
    date.day = static_cast<std::uint8_t>(now.day);
    date.month = static_cast<std::uint8_t>(now.month);
    date.year = static_cast<std::uint16_t>(now.year);
    date.day_of_week = static_cast<std::uint8_t>(now.day_of_week);
}

// The two optional lines depend on the same settings as offered and choice_prompt, so the menu,
// the prompt and the accepted keys agree.
void print_builtin_menu() {
    OrbPrintf("\n\n\t\t\tPollwick! Main Menu");
    OrbPrintf("\n\n\t\t\t(V)ote on a booth");
    OrbPrintf("\n\t\t\t(C)reate a booth");
    OrbPrintf("\n\t\t\t(R)esults of a booth");
    OrbPrintf("\n\t\t\t(L)ist booths");
    OrbPrintf("\n\t\t\t(D)elete a booth");
    if (features::current.closing) OrbPrintf("\n\t\t\tClo(s)e a booth");
    OrbPrintf("\n\t\t\t(N)ot yet voted on");
    if (features::current.withdraw) OrbPrintf("\n\t\t\t(W)ithdraw a vote");
    OrbPrintf("\n\t\t\t(A)NSI color on/off");
    OrbPrintf("\n\t\t\t(Q)uit\n\n");
}

// The sysop's own screen when there is one, else the built-in menu.
void show_menu_screen() {
    // Chosen at each display, so the colour toggle also switches between the two files.
    const char* name = OrbAnsiColor ? "menu.scr" : "menu.txt";
    // The open only tests that the file can be read; OrbDisplayFile is given the name, not this
    // handle.
    if (std::FILE* test = std::fopen(name, "r")) {
        OrbDisplayFile(name);
        std::fclose(test);
        return;
    }
    if (OrbAnsiColor) OrbSetColor(palette::light_magenta, palette::black);
    print_builtin_menu();
}

void pause_for_key() {
    OrbSetColor(palette::light_blue, palette::black);
    OrbPrintf("\n\nPress enter to continue.");
    OrbGetch();
}

// Empties both selected file names, so the next action cannot start with this one's booth, then
// waits so the caller can read the screen.
void common_ending() {
    data_filename[0] = '\0';
    vtd_file[0] = '\0';
    pause_for_key();
}

// With no booths listed the number is never asked for. False also covers an aborted or invalid
// choice.
bool selected_booth() {
    booth_count booths = list_booth();
    return booths != 0 && get_filename(booths) != 0;
}

// Results follow only when vote_booth reports success.
void vote_and_show() {
    if (data_filename[0] != '\0' && vote_booth()) view_results();
}

// Keys other than Y and N are ignored, so Enter does not count as an answer.
bool wants_to_change_vote() {
    OrbSetColor(palette::light_blue, palette::black);
    OrbPrintf("\n\nYou have already voted on this booth.");
    OrbPrintf("\nWould you like to change your vote? (Y/N) ");
    for (;;) {
        int yn = OrbGetch() & 0xFF;
        if (yn == 'y' || yn == 'Y') return true;
        if (yn == 'n' || yn == 'N') return false;
    }
}

// A new booth leads straight to its first vote; if either step fails, the later ones are skipped
// but the ending still runs.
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

// The closed test comes first, so nobody is asked about changing a vote that can no longer be
// changed. A caller who has not voted skips the question, since || stops at the first true side.
void vote_action() {
    if (voter_selected_booth()) {
        if (booth_screen::selected_booth_closed())
            booth_screen::refuse("\n\nThis booth is closed.");
        else if (!voted_yet() || wants_to_change_vote())
            vote_and_show();
    }
    common_ending();
}

void list_action() {
    list_booth();
    pause_for_key();
}

// Repeats the steps of selected_booth because delete_booth also needs the count.
void delete_action() {
    booth_count booths = list_booth();
    if (booths != 0 && get_filename(booths) != 0) delete_booth(booths);
    common_ending();
}

void not_voted_action() {
    vote_new();
    common_ending();
}

// Has no pause: the loop redraws the menu at once in the new mode.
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

void withdraw_action() {
    // withdraw_vote refuses a closed booth itself.
    if (voter_selected_booth()) withdraw_vote();
    common_ending();
}

// Indexed by action code 1-9.
constexpr std::array<void (*)(), 10> actions{
    nullptr,          create_action,      vote_action,    list_action,  delete_action,
    not_voted_action, ansi_toggle_action, results_action, close_action, withdraw_action,
};

// The letters of the prompt, the additions' among them while they are on.
const char* choice_prompt() {
    const bool closing = features::current.closing;
    const bool withdraw = features::current.withdraw;
    if (closing && withdraw) return "Your Choice (V C R L D S N W A Q): ";
    if (closing) return "Your Choice (V C R L D S N A Q): ";
    if (withdraw) return "Your Choice (V C R L D N W A Q): ";
    return "Your Choice (V C R L D N A Q): ";
}

// The lower bound keeps quit_code away from the null first entry, and the upper one keeps
// redraw_code from indexing past the array.
void run_action(std::int16_t code) {
    if (code > 0 && code < static_cast<std::int16_t>(actions.size())) actions[code]();
}

} // namespace

std::int16_t menu() {
    OrbClrScr();
    show_menu_screen();
    OrbSetColor(palette::light_blue, palette::black);
    OrbPrintf("%s", choice_prompt());
    return code_of_key(OrbGetch());
}

void menu_loop() {
    // Any value above quit_code would do; it only lets the loop start and is replaced before
    // run_action sees it.
    std::int16_t choice = 1;
    while (choice > quit_code) {
        // Sets the title again before each menu, within the buffer's size.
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

// The order matters: settings are declared before OrbInitialize and taken after it, and both they
// and the date must be in place before the menu can run an action.
int pollwick_main(int argc, char** argv) {
    OrbSetApplication("pollwick", door_title, "pollwick.log");
    features::declare_settings();
    OrbInitialize(argc, argv);
    features::take_settings();
    read_date();
    menu_loop();
    farewell_screen();
    return 0;
}
