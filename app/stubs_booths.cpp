// STUB: booth operations. To be replaced.
#include "app/booths.h"

// Defines the selection globals and gives each booth operation a body that only returns 0; linked
// together with app/selection.cpp, those globals would be defined twice.
char data_filename[14];
char vtd_file[14];
BoothDate date;

std::int16_t create_booth() { return 0; }
std::int16_t list_booth() { return 0; }
std::int16_t get_filename(std::int16_t) { return 0; }
std::int16_t voted_yet() { return 0; }
std::int16_t vote_booth() { return 0; }
std::int16_t change_vote(std::int16_t) { return 0; }
std::int16_t view_results() { return 0; }
std::int16_t delete_booth(std::int16_t) { return 0; }
std::int16_t vote_new() { return 0; }
