#pragma once
// The error-log codes every part of the booth files returns, and the log
// they are written to (its lines: app/booths/error_log.cpp).
#include <string_view>

#include "app/booths/caller.h"

namespace booths {

// The error-log codes, named after the failure; none is success.
enum class Code : int {
    none = 0,
    create_definition = 408,
    removed_booth_work = 410, // logged only: a stale "booth.tmp" was removed
    append_index = 433,
    read_index_select = 585,
    read_definition_vote = 651,
    append_vote = 791,
    append_choice = 848,
    read_votes = 862, // voted_yet: the votes file stands but cannot be read
    read_definition_results = 884,
    read_definition_delete = 1039,
    remove_definition = 1070,
    remove_index = 1090,
    rename_index = 1103,
    removed_index_work = 1104, // logged only: a stale "booths.bak" was removed
    read_index_backup = 1112,
    write_index = 1122,
    remove_index_backup = 1147,
    rename_votes = 1169,
    removed_votes_work = 1170, // logged only: a stale "vtd.tmp" was removed
    read_votes_work = 1181,
    write_votes = 1192,
    read_index_walk = 1236,
    damaged_options = 1300,
    write_options = 1310,
    read_definition_close = 1320,
    cut_damaged_end = 1330, // logged only: a torn append's NULs were cut off
    locks_refused = 1340,   // logged only: the file system has no OFD locks
    locks_missing = 1341,   // logged only: the same, and LOCKS=BEST_EFFORT goes on
};

// Appends the code's line to "error.log" with the caller's date and name;
// file is the definition- or votes-file name that the line names (unused
// otherwise). A log that cannot be written is skipped.
void log_error(const Caller& caller, Code code, std::string_view file = {});
// The same for the acting caller, or outside an operation the session's:
// the one the installed source gives (the screens install theirs), else
// OrbUserName on the default date, ending its lock waits when the carrier
// is lost.
void log_error(Code code, std::string_view file = {});
// Installs where the session's caller comes from; nullptr: none.
void set_session_caller(Caller (*source)());
// The caller log_error(code) names: the acting caller, or the session's as
// above, for work done on no one caller's behalf, such as the report.
Caller current_caller();

// The text the screen prints after logging, and its colour (on background 0).
const char* screen_text(Code code);
int screen_colour(Code code);

} // namespace booths
