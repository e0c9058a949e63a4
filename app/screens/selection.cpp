// The current booth selection and the session's date, shared by every booth
// operation, and the session's caller as the booth files see it.
#include <cstdio>
#include <string>

#include "app/screens/booth_screen.h"
#include "app/screens/booths.h"
#include "door/orb.h"

char data_filename[14];
char vtd_file[14];
BoothDate date;
booths::VotesScan selected_votes;

namespace {

bool carrier_lost() {
    return !OrbCommIsCarrier();
}

} // namespace

booths::Caller session_caller() {
    return booths::caller_named(OrbUserName, date, carrier_lost);
}

// Wherever the screens are linked in, the booth files' log lines written
// outside an operation name this caller, from before the first screen on.
[[maybe_unused]] const bool session_caller_installed =
    (booths::set_session_caller(session_caller), true);

bool votes_unreadable() {
    return selected_votes.vtd == vtd_file && selected_votes.voted == booths::Voted::unreadable;
}

namespace booth_screen {

void select_booth(std::string_view filename) {
    std::snprintf(data_filename, sizeof data_filename, "%.*s", static_cast<int>(filename.size()),
                  filename.data());
    std::string votes = booths::votes_name(data_filename);
    std::snprintf(vtd_file, sizeof vtd_file, "%s", votes.c_str());
    selected_votes = {};
}

void clear_selection() {
    data_filename[0] = '\0';
    vtd_file[0] = '\0';
    selected_votes = {};
}

} // namespace booth_screen
