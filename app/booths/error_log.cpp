// "error.log": one line per failed file operation, and the short text the
// screen shows after it.
#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "app/booths/files.h"
#include "app/booths/records.h"
#include "door/orb.h"
#include "door/session/session_log.h"

namespace booths {

namespace {

// One table row: log_line joins the pieces up to tail into the logged line, while screen and
// colour serve only the screen. For append_vote on the default date the line reads "1/1/1996 - ",
// the caller's name, " - ", the file name, " unwritable: code 791".
struct LogEntry {
    Code code;
    // The name is taken from the Caller handed to log_line. Only the append_index row leaves it
    // out, so its line goes straight from the date to head.
    bool names_user;  // " - " and OrbUserName after the date
    const char* head; // after the next " - "
    bool names_file;  // the file name follows head
    const char* tail;
    // Empty for the codes that are logged without telling the caller anything.
    const char* screen;
    int colour;
};

// Two spaces after "Error." here; rows whose text has one space or fewer newlines spell out their
// own.
constexpr const char* error_2sp = "\n\nError.  See ERROR.LOG";

// The texts are stored as other nodes and older logs have them, spacing
// included.
constexpr std::array<LogEntry, 28> entries{{
    {Code::create_definition, true, "", true, " unwritable: code 408", "\nError.  See ERROR.LOG",
     palette::light_magenta},
    {Code::removed_booth_work, true, "Removed booth.tmp left by an interrupted change: code 410",
     false, "", "", palette::light_magenta},
    {Code::append_index, false, "Error appending BOOTHS.DAT: code 433", false, "", error_2sp,
     palette::light_magenta},
    {Code::read_index_select, true, "BOOTHS.DAT unreadable: code 585", false, "",
     "\n\nError. See ERROR.LOG", palette::light_blue},
    {Code::read_definition_vote, true, "", true, " unreadable: code 651", error_2sp,
     palette::light_blue},
    {Code::append_vote, true, "", true, " unwritable: code 791", "\nError.  See ERROR.LOG",
     palette::light_blue},
    {Code::append_choice, true, "", true, " unwritable: code 848", error_2sp, palette::light_blue},
    {Code::read_votes, true, "", true, " unreadable: code 862", error_2sp, palette::light_blue},
    {Code::read_definition_results, true, "", true, " unreadable: code 884", error_2sp,
     palette::light_blue},
    {Code::read_definition_delete, true, "", true, " unreadable: code 1039", error_2sp,
     palette::light_blue},
    {Code::remove_definition, true, "Error deleting ", true, ": code 1070", error_2sp,
     palette::white},
    {Code::remove_index, true, "Error deleting booths.dat: code 1090", false, "", error_2sp,
     palette::white},
    {Code::rename_index, true, "Error renaming booths.dat: code 1103", false, "", error_2sp,
     palette::white},
    {Code::removed_index_work, true, "Removed booths.bak left by an interrupted change: code 1104",
     false, "", "", palette::white},
    {Code::read_index_backup, true, "booths.bak unreadable: code 1112", false, "", error_2sp,
     palette::white},
    {Code::write_index, true, " booths.dat unwritable: code 1122", false, "", error_2sp,
     palette::white},
    {Code::remove_index_backup, true, "Error removing booth temp file: code 1147", false, "",
     error_2sp, palette::white},
    {Code::rename_votes, true, "Error creating vtd temp file: code 1169", false, "", error_2sp,
     palette::white},
    {Code::removed_votes_work, true, "Removed vtd.tmp left by an interrupted change: code 1170",
     false, "", "", palette::white},
    {Code::read_votes_work, true, "vtd.tmp unreadable: code 1181", false, "",
     "Error.  See ERROR.LOG", palette::light_blue},
    {Code::write_votes, true, "", true, " unwritable: code 1192", "Error. See ERROR.LOG",
     palette::light_blue},
    {Code::read_index_walk, true, "booths.dat unreadable: code 1236", false, "",
     "\n\nError. See ERROR.LOG", palette::light_blue},
    // A damaged options file holds its booth closed: the screen says nothing.
    {Code::damaged_options, true, "", true, " damaged, booth held closed: code 1300", "",
     palette::light_blue},
    {Code::write_options, true, "", true, " unwritable: code 1310", error_2sp, palette::light_blue},
    {Code::read_definition_close, true, "", true, " unreadable: code 1320", error_2sp,
     palette::light_blue},
    {Code::cut_damaged_end, true, "", true,
     " ended in NULs, cut to its last whole record: code 1330", "", palette::light_blue},
    {Code::locks_refused, true, "", true,
     " cannot be locked on this file system, refused: code 1340", "", palette::light_blue},
    {Code::locks_missing, true, "", true,
     " cannot be locked on this file system, used unlocked: code 1341", "", palette::light_blue},
}};

// Code::none has no row, so every user of this must handle nullptr. Keep the array's size equal to
// its rows: a spare one would be zeroed, match Code::none and hand out null texts.
const LogEntry* entry_of(Code code) {
    for (const LogEntry& entry : entries) {
        if (entry.code == code) return &entry;
    }
    return nullptr;
}

// Builds the whole line, its end included, so that log_error can write it with a single append.
std::string log_line(const Caller& caller, const LogEntry& entry, std::string_view file) {
    // Month first, without padding: 3 July 1996 is "7/3/1996". The widest values the date's fields
    // can hold take 13 characters, well within the buffer.
    char day[32];
    std::snprintf(day, sizeof day, "%d/%d/%d", caller.date.month, caller.date.day,
                  caller.date.year);
    std::string line = day;
    if (entry.names_user) line += " - " + caller.name;
    line += " - ";
    line += entry.head;
    // For a row that names no file the argument is ignored, so a caller may pass one regardless.
    if (entry.names_file) line += io::stored_text(file, filename_max);
    line += entry.tail;
    line += io::line_end;
    return line;
}

using CallerSource = Caller (*)();
// Set at compile time, so an error logged while other static objects are still being constructed
// finds nullptr and not an indeterminate value.
constinit CallerSource session_caller_source = nullptr;

// Gives the carrier test the sense and signature that Caller::gone needs: true once the caller is
// lost.
bool carrier_lost() {
    return !OrbCommIsCarrier();
}

// The source is asked anew each time, so a changed name or date shows in the next line. Without a
// source the line carries the default date, 1/1/1996.
Caller session_caller() {
    if (session_caller_source != nullptr) return session_caller_source();
    return caller_named(OrbUserName, BoothDate{}, carrier_lost);
}

} // namespace

void set_session_caller(Caller (*source)()) {
    session_caller_source = source;
}

// Returns a copy, which stays usable after the Acting that supplied the caller has ended.
Caller current_caller() {
    if (const Caller* caller = acting_caller()) return *caller;
    return session_caller();
}

void log_error(Code code, std::string_view file) {
    log_error(current_caller(), code, file);
}

// Returns nothing, so a failure to log cannot replace the code that the failed operation hands to
// its own caller.
void log_error(const Caller& caller, Code code, std::string_view file) {
    // Makes this caller the acting one before the log is opened, so the wait for its lock ends by
    // this caller's gone and not by that of an operation around it. The outer caller is restored
    // on return.
    const Acting as(caller);
    const LogEntry* entry = entry_of(code);
    if (entry == nullptr) return;
    constexpr std::string_view log_file = "error.log";
    // Locked like the booth files, so a line cut short can be taken back.
    io::Fd fd = io::open_locked(log_file, O_RDWR | O_APPEND | O_CREAT);
    // Where the file system has no locks the log is still written, unlocked.
    if (!fd && io::lock_refused(errno)) fd = io::open_file(log_file, O_RDWR | O_APPEND | O_CREAT);
    // errno is read straight after the step that failed: the last open when fd is empty, otherwise
    // the append.
    if (!fd || !io::append(fd, log_file, log_line(caller, *entry, file), io::log_lines))
        door::report_unwritable_log(log_file, errno);
}

// The texts are string literals, so the pointer stays valid. A code without a row gives "", never
// nullptr, and can be printed unchecked.
const char* screen_text(Code code) {
    const LogEntry* entry = entry_of(code);
    return entry != nullptr ? entry->screen : "";
}

// Rows with an empty screen text hold a colour too; light blue is the answer for a code without a
// row.
int screen_colour(Code code) {
    const LogEntry* entry = entry_of(code);
    return entry != nullptr ? entry->colour : palette::light_blue;
}

} // namespace booths
