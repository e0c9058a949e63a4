#pragma once
// Pieces the booth screens share: the selection, keys, typed answers and
// the report of a failed file operation.
#include <optional>
#include <string>
#include <string_view>

#include "app/boothfiles.h"

namespace booth_screen {

// Makes filename (a valid definition-file name) the current selection.
void select_booth(std::string_view filename);
void clear_selection();

// The activity text the sysop's status line shows.
void set_activity(const char* text);

// Waits until one of keys is typed (compared by the key's low byte) and
// returns it; other keys are ignored without echo.
char read_key_among(std::string_view keys);
// "y"/"Y" is true, "n"/"N" false.
bool read_yes_no();

// In ANSI mode draws an input field of width blanks in white on blue and
// puts the cursor back at its start; the answer is typed in that colour.
void draw_field(int width, int column, int row);

// A line typed at OrbGets, at most size - 1 characters.
std::string read_line(int size);
// The same without the control characters, which must never reach the
// shared booth files: every other caller's terminal shows them.
std::string read_answer(int size);

// The number that an answer's leading digits spell; nullopt without one.
std::optional<int> leading_number(std::string_view answer);

// Logs code, naming file where the line has one, and shows its text.
void report(booths::Code code, std::string_view file = {});

} // namespace booth_screen
