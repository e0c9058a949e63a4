// The booth index as a numbered, paged list, and the choice of one booth.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/booth_screen.h"
#include "app/booths.h"
#include "app/features.h"
#include "door/orb.h"

namespace {

constexpr int first_list_row = 2;
constexpr int page_end_row = 20; // a page's rows are 2-19
constexpr int right_column = 33;

// The header explains the closed booths' mark when the list has one.
void start_page(booth_count count, bool marks) {
    if (count != 0) {
        OrbPrintf("Paused. Press enter to continue.");
        OrbGetch();
    }
    OrbClrScr();
    // No colour call: the header takes whatever colour the last text left.
    OrbPrintf("%s%s\n",
              OrbAnsiColor ? "Booth#  Booth Subject           Booth#  Booth Subject"
                           : "Booth#  Booth Subject",
              marks ? "   * closed" : "");
}

// Prints booth number (count + 1) and returns the row for the next one. The
// mark fits between a subject of 20 characters and the right-hand column.
int list_entry(booth_count count, int row, const std::string& subject, bool closed) {
    int number = count + 1;
    if (!OrbAnsiColor) {
        OrbPrintf("%d\t%s%s\n", number, subject.c_str(), closed ? " *" : "");
        return row + 1;
    }
    bool left = count % 2 == 0;
    OrbGotoXY(left ? 1 : right_column, row);
    OrbSetColor(palette::white, palette::black);
    OrbPrintf("%d\t", number);
    OrbSetColor(palette::light_magenta, palette::black);
    OrbPrintf("%s", subject.c_str());
    if (closed) booth_screen::say(palette::light_blue, " *");
    return left ? row : row + 1;
}

// Which booths are closed; all open while booths carry no options.
std::vector<bool> closed_booths(const std::vector<booths::IndexRecord>& index) {
    std::vector<bool> closed(index.size(), false);
    if (!features::booth_options_on()) return closed;
    const booths::Day today = features::today();
    for (std::size_t i = 0; i < index.size(); ++i)
        closed[i] =
            booths::is_closed(booths::read_options(index[i].filename, false).options, today);
    return closed;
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
    std::optional<std::vector<booths::IndexRecord>> index = booths::read_index();
    if (!index) {
        OrbSetColor(palette::light_blue, palette::black);
        OrbPrintf("No booths created yet.");
        return 0;
    }
    const std::vector<bool> closed = closed_booths(*index);
    const bool marks = std::find(closed.begin(), closed.end(), true) != closed.end();
    int row = 0;
    booth_count count = 0;
    for (const booths::IndexRecord& record : *index) {
        if (row % page_end_row == 0) {
            start_page(count, marks);
            row = first_list_row;
        }
        row = list_entry(count, row, record.subject, closed[static_cast<std::size_t>(count)]);
        ++count;
    }
    return count;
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
    std::optional<std::vector<booths::IndexRecord>> index = booths::read_index();
    if (!index) {
        booth_screen::report(booths::Code::read_index_select);
        return 0;
    }
    if (index->size() < static_cast<std::size_t>(fileno)) return invalid_booth();
    const std::string& filename = (*index)[static_cast<std::size_t>(fileno - 1)].filename;
    // The index is shared data: a name that is not a plain definition file of
    // this directory is never used as a path.
    if (!booths::valid_definition_name(filename)) return invalid_booth();
    booth_screen::select_booth(filename);
    return 1;
}
