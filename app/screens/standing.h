#pragma once
// Where the caller stands in a booth (STANDING): the choice their vote
// holds, told before they are asked whether to change it, and the day a
// booth closes, on its vote screen. Without the setting nothing is shown.
#include <optional>
#include <string>

#include "app/booths/files.h"
#include "app/screens/booth_screen.h"

namespace standing {

// The choice number of the caller's first record in the selected booth, from
// voted_yet's scan when it has one, else read again; nullopt without a record.
std::optional<int> own_vote();

// "\nYou voted for <choice>." before the question whether to change the
// vote; the colour is left as the question takes it.
void show_own_vote();

// "  Closes on M/D/YYYY." after the vote screen's header line, for a booth
// with a closing day; true when it was shown.
bool show_closing_day(const booth_screen::Access& access);

} // namespace standing
