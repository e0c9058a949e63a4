/*
 * Reads, checks and writes the small file of NAME=VALUE lines kept beside a booth's definition
 * file, and works out from it whether the booth is closed, since when, and how many choices a
 * voter may pick. A read runs from read_options through read_small to parse_options and take_line;
 * one bad line makes the whole file damaged, and damaged_options then stands in for a half-read
 * mix. A write goes the other way through options_text into a work file, synced and renamed into
 * place under the definition file's lock. Readers take no lock and rely on that rename to find
 * either the old file or the new one.
 */
#include "app/booths/options.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "app/booths/io.h"
#include "app/booths/records.h"
#include "host/text.h"

namespace booths {

namespace {

constexpr std::size_t lines_max = 8;
constexpr std::size_t line_max = 40;
// Enough for every valid file and a little more: more bytes are damage.
constexpr std::size_t file_max = lines_max * (line_max + 2) + 1;

// In the order of Visibility's enumerators: parse_visibility and visibility_name convert between
// index and enumerator by a plain cast, so a change to one must be made in the other.
constexpr std::array<std::string_view, 4> visibility_names{"ALWAYS", "AFTER_VOTE", "AFTER_CLOSE",
                                                           "AUTHOR"};

// The number that text spells in 1 to max_digits digits and nothing else.
std::optional<int> number_of(std::string_view text, std::size_t min_digits,
                             std::size_t max_digits) {
    // The digit limits also keep value from overflowing, since no caller allows more than four,
    // and a minimum of one lets take_line look at value[0] once a number came back.
    if (text.size() < min_digits || text.size() > max_digits) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (!host::is_digit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

constexpr bool is_leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// month must be 1 to 12, as it indexes the table; parse_day checks the month before it calls this.
int days_in(int month, int year) {
    constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

std::optional<bool> parse_yes_no(std::string_view text) {
    if (text == "YES") return true;
    if (text == "NO") return false;
    return std::nullopt;
}

// One NAME=VALUE line into options; false when it does not parse or repeats
// a name already in seen.
bool take_line(std::string_view line, BoothOptions& options, std::string& seen) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || line.size() > line_max) return false;
    const std::string_view name = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    // The one-letter keys serve only to record in seen which names have been met. An unknown name
    // gives 0 and fails the line, so a file with a setting this code doesn't know counts as
    // damaged.
    const char key = name == "CLOSED"    ? 'D'
                     : name == "CLOSES"  ? 'S'
                     : name == "RESULTS" ? 'R'
                     : name == "PICKS"   ? 'P'
                                         : 0;
    if (key == 0 || seen.find(key) != std::string::npos) return false;
    seen.push_back(key);
    if (key == 'D') {
        const auto closed = parse_yes_no(value);
        if (closed) options.closed = *closed;
        return closed.has_value();
    }
    if (key == 'S') {
        options.closes = parse_day(value);
        return options.closes.has_value();
    }
    if (key == 'P') {
        // No leading zero: the value reads back as it is written.
        const auto picks = number_of(value, 1, 2);
        // The test for a leading zero also refuses PICKS=0.
        if (!picks || value[0] == '0' || *picks > picks_max) return false;
        options.picks = *picks;
        return true;
    }
    const auto results = parse_visibility(value);
    if (results) options.results = *results;
    return results.has_value();
}

void add_line(std::string& text, std::string_view name, std::string_view value) {
    text += name;
    text += '=';
    text += value;
    text += io::line_end;
}

std::string base_of(std::string_view definition) {
    if (!valid_definition_name(definition)) return {};
    return std::string(definition.substr(0, definition.size() - 4));
}

// The local day of a file's last change.
std::optional<Day> written_day(const io::Fd& fd) {
    struct stat facts {};
    if (::fstat(fd.get(), &facts) != 0) return std::nullopt;
    struct tm local {};
    if (!::localtime_r(&facts.st_mtime, &local)) return std::nullopt;
    return Day{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// The whole file, or nullopt when it cannot be read or is longer than any
// valid one; missing is told apart through errno. written gets the day of
// its last write.
std::optional<std::string> read_small(std::string_view name,
                                      std::optional<Day>* written = nullptr) {
    const io::Fd fd = io::open_file(name, O_RDONLY);
    if (!fd) return std::nullopt;
    // Taken from the open descriptor, so the day belongs to the very file whose bytes are read,
    // even if a writer renames a new one into place meanwhile.
    if (written) *written = written_day(fd);
    // One byte past file_max is asked for, so an overlong file arrives as 338 bytes and
    // parse_options refuses it; cut to 337, it might pass for a whole one.
    return io::read_up_to(fd, file_max + 1);
}

// Days since 1 March of year 0 in the proleptic Gregorian calendar.
long day_number(const Day& day) {
    // Years start in March here, which puts the leap day last: January and February count as
    // months 10 and 11 of the year before.
    const long year = day.month <= 2 ? day.year - 1 : day.year;
    // Rounds the division down for negative years: -1 becomes -400, hence era -1 and year_of_era
    // 399.
    const long era_year = year - (year >= 0 ? 0 : 399);
    const long era = era_year / 400;
    const long year_of_era = year - era * 400;
    const long month = day.month > 2 ? day.month - 3 : day.month + 9;
    // The fraction gives the days before the month: 0 for March, 31 for April, 61 for May, 337 for
    // February. So 29 February 2024 gets 337 + 28 = 365 and day number 739250, and 1 March 2024
    // gets 739251.
    const long day_of_year = (153 * month + 2) / 5 + day.day - 1;
    return era * 146097 + year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
}

Day next_day(const Day& day) {
    if (day.day < days_in(day.month, day.year)) return {day.year, day.month, day.day + 1};
    if (day.month < 12) return {day.year, day.month + 1, 1};
    return {day.year + 1, 1, 1};
}

// Whether the options file of fd's name stands damaged: missing is not.
bool stands_damaged(std::string_view name) {
    const auto bytes = read_small(name);
    if (!bytes) return errno != ENOENT;
    return !parse_options(*bytes);
}

// Every view of a damaged booth reads its file; the log hears of it once.
void log_damage_once(const Caller& caller, const std::string& name) {
    static std::set<std::string> logged;
    std::error_code error;
    // The directory is part of the key, so a file of the same name in another working directory is
    // logged too.
    const std::string where = (std::filesystem::current_path(error) / name).string();
    if (logged.insert(where).second) log_error(caller, Code::damaged_options, name);
}

} // namespace

std::optional<Day> parse_day(std::string_view text) {
    const std::size_t first = text.find('/');
    // A missing first slash carries npos over to second, so one test covers both. A third slash
    // would end up in the year's text and fail there as a non-digit.
    const std::size_t second = first == std::string_view::npos ? first : text.find('/', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto month = number_of(text.substr(0, first), 1, 2);
    const auto day = number_of(text.substr(first + 1, second - first - 1), 1, 2);
    const auto year = number_of(text.substr(second + 1), 4, 4);
    if (!month || !day || !year || *month < 1 || *month > 12 || *year < 1) return std::nullopt;
    if (*day < 1 || *day > days_in(*month, *year)) return std::nullopt;
    return Day{*year, *month, *day};
}

std::string day_text(const Day& day) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%d/%d/%d", day.month, day.day, day.year);
    return text.data();
}

std::optional<Visibility> parse_visibility(std::string_view text) {
    for (std::size_t i = 0; i < visibility_names.size(); ++i)
        if (text == visibility_names[i]) return static_cast<Visibility>(i);
    return std::nullopt;
}

const char* visibility_name(Visibility visibility) {
    return visibility_names[static_cast<std::size_t>(visibility)].data();
}

// Names that don't occur keep the values BoothOptions starts with, and the last line may lack its
// line end. An empty file or a blank line is damage.
std::optional<BoothOptions> parse_options(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > file_max) return std::nullopt;
    BoothOptions options;
    std::string seen;
    std::size_t lines = 0;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (++lines > lines_max || !take_line(line, options, seen)) return std::nullopt;
    }
    return options;
}

std::string options_text(const BoothOptions& options) {
    std::string text;
    add_line(text, "CLOSED", options.closed ? "YES" : "NO");
    if (options.closes) add_line(text, "CLOSES", day_text(*options.closes));
    add_line(text, "RESULTS", visibility_name(options.results));
    // picks must not exceed picks_max: a larger number would be written here, but take_line would
    // refuse it and the file would read as damaged.
    if (options.picks > 1) add_line(text, "PICKS", std::to_string(options.picks));
    return text;
}

std::string options_name(std::string_view definition) {
    const std::string base = base_of(definition);
    return base.empty() ? base : base + ".opt";
}

int booth_picks(const Caller& caller, std::string_view definition, int choices) {
    const OptionsRead read = read_options(caller, definition, false);
    // The lower bound is applied last, so it wins: 5 picks among 3 choices give 3, and 0 choices
    // still give 1.
    return std::max(1, std::min(read.options.picks, choices));
}

// The closing day itself is still open: with CLOSES=3/10/2024 the booth is closed from 3/11 on.
bool is_closed(const BoothOptions& options, const Day& today) {
    return options.closed || (options.closes && *options.closes < today);
}

int days_between(const Day& from, const Day& to) {
    return static_cast<int>(day_number(to) - day_number(from));
}

// The earlier of two days counts: the day after CLOSES, or the file's last write when CLOSED=YES.
// With CLOSES=3/10 and a file written on 3/4 that is 3/4; written on 3/20, it stays 3/11.
// Rewriting a file closed by hand can therefore move the day forward.
std::optional<Day> closed_since(const OptionsRead& read, const Day& today) {
    if (read.damaged || !is_closed(read.options, today)) return std::nullopt;
    std::optional<Day> since;
    if (read.options.closes && *read.options.closes < today) since = next_day(*read.options.closes);
    if (read.options.closed && read.written && (!since || *read.written < *since))
        since = read.written;
    // Closed by hand in a file whose day cannot be read: closed today.
    return since ? since : today;
}

// A damaged file has no closing day, so its booth is not retired. The limit is exclusive: closed
// since 3/11 with days 30, a booth is retired from 4/11, not on 4/10.
bool is_retired(const OptionsRead& read, const Day& today, int days) {
    const std::optional<Day> since = closed_since(read, today);
    return since && days_between(*since, today) > days;
}

OptionsRead read_options(const Caller& caller, std::string_view definition, bool log_damage) {
    const Acting as(caller);
    OptionsRead read;
    const std::string name = options_name(definition);
    if (name.empty()) return read;
    const auto bytes = read_small(name, &read.written);
    if (!bytes && errno == ENOENT) return read;
    // Set for a file that stands but can't be read as well; such a file is then treated as
    // damaged, not as missing, so the booth doesn't fall back to the defaults.
    read.found = true;
    const auto options = bytes ? parse_options(*bytes) : std::nullopt;
    if (options) {
        read.options = *options;
        return read;
    }
    read.damaged = true;
    read.options = damaged_options;
    if (log_damage) log_damage_once(caller, name);
    return read;
}

Code write_options(const Caller& caller, std::string_view definition, const BoothOptions& options,
                   OverDamaged over_damaged) {
    const Acting as(caller);
    const std::string base = base_of(definition);
    if (base.empty()) return Code::write_options;
    // Every writer holds the booth's definition file locked, so a work file
    // found under the lock was left by a writer that died.
    const io::Fd booth = io::open_locked(definition, O_RDWR);
    if (!booth) return Code::write_options;
    // Checked under the lock, so no other writer can change the file between this check and the
    // rename.
    if (over_damaged == OverDamaged::refuse && stands_damaged(base + ".opt"))
        return Code::write_options;
    const std::string work = base + ".otp";
    io::Fd fd = io::open_file(work, O_WRONLY | O_CREAT | O_EXCL);
    if (!fd && errno == EEXIST && io::remove_file(work))
        fd = io::open_file(work, O_WRONLY | O_CREAT | O_EXCL);
    if (!fd) return Code::write_options;
    // The order matters: the bytes are synced before the rename, so the name never stands for
    // unwritten data after a power cut, and the directory is synced after it, so the new name
    // lasts. The first failure skips the rest.
    if (io::write_all(fd, work, options_text(options)) && io::sync(fd, work) &&
        io::rename_over(work, base + ".opt") && io::sync_directory()) {
        return Code::none;
    }
    // When only the directory sync failed, the rename was already made: the new options stand
    // although the code reports a failure, and no work file is left to remove.
    io::remove_file(work);
    return Code::write_options;
}

} // namespace booths
