// The booth index as a numbered, paged list, and the choice of one booth.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/screens/booth_screen.h"
#include "app/screens/booths.h"
#include "app/screens/features.h"
#include "app/screens/listed.h"
#include "door/orb.h"

namespace {

constexpr int first_list_row = 2;
constexpr std::size_t rows_per_page = 18; // a page's rows are 2-19

// Whether each record's booth stood when the last listing showed it: the
// selection after it numbers the index it reads by what the caller saw,
// and looks up only records the listing did not show.
std::unordered_map<std::string, bool> listed_standing;

constexpr int right_column = 33;

constexpr std::string_view ansi_header = "Booth#  Booth Subject           Booth#  Booth Subject";
constexpr std::string_view plain_header = "Booth#  Booth Subject";

// What the header leaves of a line of 79 columns for the legend.
std::size_t legend_room() {
    return 79 - (OrbAnsiColor ? ansi_header : plain_header).size();
}

// The header explains the marks the page has (listed::legend).
void start_page(booth_count count, const std::string& legend) {
    if (count != 0) {
        OrbPrintf("Paused. Press enter to continue.");
        OrbGetch();
    }
    OrbClrScr();
    // No colour call: the header takes whatever colour the last text left.
    OrbPrintf("%s%s\n", (OrbAnsiColor ? ansi_header : plain_header).data(), legend.c_str());
}

// Prints booth number (count + 1) and returns the row for the next one. The
// mark fits between a subject of 20 characters and the right-hand column.
int list_entry(booth_count count, int row, const std::string& subject, const std::string& mark) {
    int number = count + 1;
    if (!OrbAnsiColor) {
        OrbPrintf("%d\t%s%s\n", number, subject.c_str(), mark.c_str());
        return row + 1;
    }
    bool left = count % 2 == 0;
    OrbGotoXY(left ? 1 : right_column, row);
    OrbSetColor(palette::white, palette::black);
    OrbPrintf("%d\t", number);
    OrbSetColor(palette::light_magenta, palette::black);
    OrbPrintf("%s", subject.c_str());
    if (!mark.empty()) booth_screen::say(palette::light_blue, mark.c_str());
    return left ? row : row + 1;
}

struct Shown {
    std::string subject;
    listed::Listed listed;
};

// The booths of the next page, read from the index as far as they go: only
// these are looked up (their definition files, and their options while
// booths carry them), so a page costs the same in an index of any length.
// What was found is kept for the selection that follows the listing.
std::vector<Shown> next_page(booths::IndexCursor& index, std::size_t page_size) {
    std::vector<Shown> page;
    const booths::Day today = features::today();
    while (page.size() < page_size) {
        std::optional<booths::IndexRecord> record = index.next();
        if (!record) break;
        listed::Listed shown = listed::look_up(*record, today);
        listed_standing[record->filename] = shown.shown;
        shown.unvoted = listed::unvoted(*record, shown);
        if (!shown.shown) continue;
        page.push_back({std::move(record->subject), shown});
    }
    return page;
}

// Three characters, or as many as the largest booth number has digits.
int answer_size(booth_count booths) {
    int digits = 1;
    for (booth_count n = booths; n >= 10; n /= 10) ++digits;
    return std::max(digits, 3) + 1;
}

// Asks until the answer aborts ("0" first) or names a booth from 1 to booths.
int ask_booth_number(booth_count booths) {
    for (;;) {
        OrbSetColor(palette::light_blue, palette::black);
        OrbPrintf("\n\nPlease enter you choice (0 to abort): ");
        std::string answer = booth_screen::read_line(answer_size(booths));
        if (!answer.empty() && answer[0] == '0') return 0;
        std::optional<int> number = booth_screen::leading_number(answer);
        if (number && *number >= 1 && *number <= booths) return *number;
    }
}

// The record that has number fileno, counting the booths the listing
// showed standing (and, for records it did not show, those standing now);
// the index is read only as far as that.
struct Numbered {
    bool read_failed = false;
    std::optional<booths::IndexRecord> record; // none: the index is shorter
};
Numbered numbered(int fileno) {
    booths::IndexCursor index;
    const booths::Day today = features::today();
    int number = 0;
    while (std::optional<booths::IndexRecord> record = index.next()) {
        const auto seen = listed_standing.find(record->filename);
        const bool stands =
            seen != listed_standing.end() ? seen->second : listed::look_up(*record, today).shown;
        if (stands && ++number == fileno) return {false, std::move(record)};
    }
    return {index.failed(), std::nullopt};
}

std::int16_t invalid_booth() {
    OrbSetColor(palette::light_blue, palette::black);
    OrbPrintf("\n\nInvalid booth");
    booth_screen::clear_selection();
    return 0;
}

} // namespace

booth_count list_booth() {
    booth_screen::set_activity("Listing booths");
    OrbClrScr();
    listed_standing.clear();
    listed::start_listing();
    booths::IndexCursor index;
    if (!index.opened() && errno == ENOENT) {
        OrbSetColor(palette::light_blue, palette::black);
        OrbPrintf("No booths created yet.");
        return 0;
    }
    const std::size_t page_size = OrbAnsiColor ? 2 * rows_per_page : rows_per_page;
    booth_count count = 0;
    for (;;) {
        const std::vector<Shown> page = next_page(index, page_size);
        if (index.failed()) {
            booth_screen::report(booths::Code::read_index_select);
            return 0;
        }
        if (page.empty()) return count;
        const bool closed = std::any_of(page.begin(), page.end(),
                                        [](const Shown& shown) { return shown.listed.closed; });
        const bool pending = std::any_of(page.begin(), page.end(),
                                         [](const Shown& shown) { return shown.listed.pending; });
        const bool unvoted = std::any_of(page.begin(), page.end(),
                                         [](const Shown& shown) { return shown.listed.unvoted; });
        start_page(count, listed::legend(closed, pending, unvoted, legend_room()));
        int row = first_list_row;
        for (const Shown& shown : page) {
            row = list_entry(count, row, shown.subject, listed::mark(shown.listed));
            ++count;
        }
    }
}

std::int16_t get_filename(booth_count booths) {
    booth_screen::set_activity("Getting booth");
    int fileno = ask_booth_number(booths);
    if (fileno == 0) {
        OrbSetColor(palette::light_magenta, palette::black);
        OrbPrintf("\n\nAborted!");
        booth_screen::clear_selection();
        return 0;
    }
    const Numbered chosen = numbered(fileno);
    listed_standing.clear();
    if (chosen.read_failed) {
        booth_screen::report(booths::Code::read_index_select);
        return 0;
    }
    if (!chosen.record || !booths::booth_stands(*chosen.record)) return invalid_booth();
    const std::string& filename = chosen.record->filename;
    // The index is shared data: a name that is not a plain definition file of
    // this directory is never used as a path.
    if (!booths::valid_definition_name(filename)) return invalid_booth();
    booth_screen::select_booth(filename);
    return 1;
}
