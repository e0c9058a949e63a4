#pragma once
// A booth's options: whether it is closed, the day it closes, who sees its
// results. They live beside the definition file in "<base>.opt", never in
// the seed's files, so a booth without one (and every booth of a door whose
// settings leave the options off) is open with results for everyone.
//
// The file is CP437 text with CR LF line ends, one NAME=VALUE a line, in
// this order: CLOSED=YES|NO, an optional CLOSES=M/D/YYYY (the booth closes
// at the end of that day), RESULTS=ALWAYS|AFTER_VOTE|AFTER_CLOSE|AUTHOR,
// and, for a booth whose callers may pick several choices, PICKS=N (2 to
// 20, written only then, so a single-answer booth's file is as it was; a
// PICKS=1 read is taken as 1).
// Anything else (an unknown or repeated name, a bad value, more than 8 lines
// or a line over 40 characters, an empty file, a NUL, one that cannot be read
// as a plain file) makes the file damaged. A damaged file fails closed: the
// booth reads as closed with results for its author alone, until the sysop
// writes the file anew.
#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "app/booths/files.h"

namespace booths {

enum class Visibility { always, after_vote, after_close, author };

struct Day {
    int year = 0;
    int month = 0; // 1-12
    int day = 0;   // 1-31
    auto operator<=>(const Day&) const = default;
};

struct BoothOptions {
    bool closed = false;
    std::optional<Day> closes;
    Visibility results = Visibility::always;
    int picks = 1; // how many distinct choices a caller may pick; 1: a single answer
    bool operator==(const BoothOptions&) const = default;
};

// "M/D/YYYY" with a month of 1-12 and a day that the month has; one or two
// digits for month and day, four for the year.
std::optional<Day> parse_day(std::string_view text);
std::string day_text(const Day& day);

// The visibility names as the file spells them, and back.
std::optional<Visibility> parse_visibility(std::string_view text);
const char* visibility_name(Visibility visibility);

// The options that a file's bytes spell; nullopt when the file is damaged.
std::optional<BoothOptions> parse_options(std::string_view bytes);
// The file's bytes for options.
std::string options_text(const BoothOptions& options);

// "<base>.opt" beside a definition file; empty for a name that is not a
// valid definition name.
std::string options_name(std::string_view definition);

// The most choices a booth's caller may pick (PICKS).
inline constexpr int picks_max = static_cast<int>(choices_max);

// How many choices a caller of the booth may pick: its options file's
// PICKS, read whatever the door's settings, or 1 when it has no options
// file or a damaged one (a damaged file holds the booth closed anyway).
// Never more than the booth has choices: pass their number as choices.
int booth_picks(const Caller& caller, std::string_view definition, int choices);

// Closed by hand, or past the end of its closing day.
bool is_closed(const BoothOptions& options, const Day& today);

// What a damaged options file stands for: closed, results for the author.
inline constexpr BoothOptions damaged_options{true, std::nullopt, Visibility::author};

struct OptionsRead {
    BoothOptions options; // the defaults when missing, damaged_options when damaged
    bool found = false;   // the file stands, damaged or not
    bool damaged = false;
    std::optional<Day> written; // the local day of the file's last write, when it stands
};
// Reads the booth's options file. A missing one gives the defaults, a
// damaged one damaged_options; with log_damage the damage is logged, once a
// session for each file, in the caller's name.
OptionsRead read_options(const Caller& caller, std::string_view definition, bool log_damage);

// Days from one day to a later one (negative when it is earlier).
int days_between(const Day& from, const Day& to);

// The first day a closed booth was closed: the day after its closing day,
// or, closed by hand, the day its options file was last written (the close
// itself, or a later change of a closed booth's options), whichever is
// earlier. nullopt for a booth that is open today or whose file is damaged.
std::optional<Day> closed_since(const OptionsRead& read, const Day& today);

// Retired (RETIRE_AFTER): closed for more than days days. A retired booth
// leaves the callers' listing and walk; its files stay until the sysop
// deletes it. A damaged file never retires its booth: it waits for repair.
bool is_retired(const OptionsRead& read, const Day& today, int days);

// Whether a write may take the place of a damaged file: only the sysop's
// repair, which sets every option anew, may; a change of one option read
// from it would put defaults in the place of what could not be read.
enum class OverDamaged { refuse, replace };

// Writes the booth's options file under the definition file's lock, through
// "<base>.otp" created exclusively, flushed and renamed into place. The code
// is write_options when the booth has gone, the file cannot be written or
// the file found under the lock is damaged and over_damaged refuses; the
// old file then stands as it was. Deletion removes the file with the
// booth's other companions (app/booths/files.h), and a file left from an older
// booth keeps a new one from taking its name. The lock wait ends when the
// caller is gone.
Code write_options(const Caller& caller, std::string_view definition, const BoothOptions& options,
                   OverDamaged over_damaged = OverDamaged::refuse);

} // namespace booths
