#pragma once
// Pieces the booth screens share: the selection, keys, typed answers, the
// report of a failed file operation, a header's labels and the pause in a
// long list.
#include <optional>
#include <string>
#include <string_view>

#include "app/booths/files.h"
#include "app/booths/options.h"

namespace booth_screen {

// Makes filename (a valid definition-file name) the current selection.
void select_booth(std::string_view filename);
void clear_selection();

// The activity text the sysop's status line shows.
void set_activity(const char* text);

// The character a key stands for: keys 0-255. An extended key (256 or more,
// the sysop's or the caller's) has none, whatever its low byte holds.
std::optional<char> character_of(int key);

// Waits until one of keys is typed and returns it; other keys, extended
// keys among them, are ignored without echo.
char read_key_among(std::string_view keys);
// "y"/"Y" is true, "n"/"N" false.
bool read_yes_no();

// In ANSI mode draws an input field of width blanks in white on blue and
// puts the cursor back at its start; the answer is typed in that colour.
void draw_field(int width, int column, int row);
// The same where the cursor stands, stepping back over the blanks.
void draw_field_here(int width);

// A line typed at OrbGets, at most size - 1 characters.
std::string read_line(int size);
// The same without the control characters, which must never reach the
// shared booth files: every other caller's terminal shows them.
std::string read_answer(int size);

// The number that an answer's leading digits spell; nullopt without one.
std::optional<int> leading_number(std::string_view answer);

// Logs code, naming file where the line has one, and shows its text.
void report(booths::Code code, std::string_view file = {});

// A line of text in a colour on black.
void say(int colour, const char* text);

// Each booth screen's header draws its labels in one colour and the values
// after them in another.
struct HeaderColours {
    int label;
    int value;
};
void say_labelled(HeaderColours colours, const char* label, const std::string& value);
// The author's name, or anonymous for a booth whose author hid it.
std::string author_shown(const booths::Definition& booth, const char* anonymous);

// Stops a long list for a key; in ANSI mode then blanks the prompt and puts
// the cursor on row 21, where the list goes on.
void pause_for_more(int colour, const char* prompt);

// What the caller may do with a booth, by its options and the settings.
struct Access {
    booths::BoothOptions options; // the defaults while booth options are off
    bool closed = false;
    bool author = false;  // the caller created the booth
    bool sysop = false;   // the sysop's rights
    bool damaged = false; // its options file is damaged: held closed, results hidden
};
// The access to booth, whose definition file is definition; a damaged
// options file is logged when log_damage is set.
Access access_to(std::string_view definition, const booths::Definition& booth,
                 bool log_damage = true);
// Whether the booth's results may be shown to the caller, who has voted
// there or not.
bool may_see_results(const Access& access, bool voted);
// Why the results are not shown, for a caller who may not see them.
const char* hidden_results_text(const Access& access);
// How many choices a caller of the selected booth may pick: its PICKS, read
// with its options while booths carry them, else while MULTI_ANSWER is on;
// 1 otherwise. The vote and the results screens take the same number.
// nullopt: the file read for the picks alone is damaged; the vote then
// holds the booth closed, as booth options hold it.
std::optional<int> selected_booth_picks_read(const booths::Definition& booth, const Access& access);
// The same with 1 for a damaged file, for a screen that only shows.
int selected_booth_picks(const booths::Definition& booth, const Access& access);
// The selected booth is closed; reads only its options, nothing logged.
bool selected_booth_closed();
// "This booth is closed." and the like: a refusal in the refusals' colour.
void refuse(const char* text);

} // namespace booth_screen
