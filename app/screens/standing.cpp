#include "app/screens/standing.h"

#include <cstring>
#include <vector>

#include "app/booths/options.h"
#include "app/booths/voter.h"
#include "app/screens/booths.h"
#include "app/screens/features.h"
#include "door/orb.h"

namespace standing {

namespace {

// The number at the front of the scanned record's bytes.
std::optional<int> scanned_vote(const booths::VotesScan& scan) {
    if (scan.vtd != vtd_file || scan.voted != booths::Voted::yes || scan.number_digits == 0 ||
        scan.number_digits > scan.text.size() || scan.number_digits > 9)
        return std::nullopt;
    int vote = 0;
    for (std::size_t i = 0; i < scan.number_digits; ++i) {
        const char c = scan.text[i];
        if (c < '0' || c > '9') return std::nullopt;
        vote = vote * 10 + (c - '0');
    }
    return vote;
}

} // namespace

std::optional<int> own_vote() {
    if (const auto scanned = scanned_vote(selected_votes)) return scanned;
    return booths::voters_choice(session_caller(), vtd_file);
}

namespace {

// The caller's set where the booth's callers pick several choices and
// they have more than one record; empty otherwise, and the first record
// stands for the vote.
std::vector<int> own_set(const booths::Definition& booth) {
    if (selected_votes.vtd == vtd_file && selected_votes.records < 2) return {};
    const int choices = static_cast<int>(booth.answers.size());
    if (booths::booth_picks(session_caller(), data_filename, choices) < 2) return {};
    std::vector<int> set = booths::voters_choices(session_caller(), vtd_file);
    // Records for no choice the booth has name nothing worth showing.
    std::erase_if(set, [choices](int vote) { return vote < 1 || vote > choices; });
    return set.size() > 1 ? set : std::vector<int>{};
}

// "A", "A and B", "A, B and C": the choices in the values' colour, after
// "You voted for ". A choice that would reach the last column starts a line
// of its own, so the terminal's wrap never cuts one.
void say_set(const booths::Definition& booth, const std::vector<int>& set) {
    constexpr std::size_t last_column = 79;
    std::size_t column = 14; // "You voted for "
    for (std::size_t i = 0; i < set.size(); ++i) {
        const std::string& choice = booth.answers[static_cast<std::size_t>(set[i] - 1)];
        // What ends the choice's line at the latest: " and", or "," or ".".
        const std::size_t tail = i + 2 == set.size() ? 4 : 1;
        if (i > 0) {
            const bool last = i + 1 == set.size();
            const bool fits = column + (last ? 5 : 2) + choice.size() + tail <= last_column;
            const char* gap = last ? (fits ? " and " : " and\n") : (fits ? ", " : ",\n");
            booth_screen::say(palette::light_blue, gap);
            column = fits ? column + std::strlen(gap) : 0;
        }
        booth_screen::say(palette::light_magenta, choice.c_str());
        column += choice.size();
    }
}

} // namespace

void show_own_vote() {
    if (!features::current.standing) return;
    const std::optional<int> vote = own_vote();
    if (!vote) return;
    const std::optional<booths::Definition> booth = booths::read_definition(data_filename);
    if (!booth) return;
    if (const std::vector<int> set = own_set(*booth); !set.empty()) {
        booth_screen::say(palette::light_blue, "\nYou voted for ");
        say_set(*booth, set);
        booth_screen::say(palette::light_blue, ".");
        return;
    }
    // A record for no choice the booth has names nothing worth showing.
    if (*vote < 1 || static_cast<std::size_t>(*vote) > booth->answers.size()) return;
    constexpr booth_screen::HeaderColours colours{palette::light_blue, palette::light_magenta};
    booth_screen::say_labelled(colours, "\nYou voted for ",
                               booth->answers[static_cast<std::size_t>(*vote - 1)]);
    booth_screen::say(palette::light_blue, ".");
}

bool show_closing_day(const booth_screen::Access& access) {
    if (!features::current.standing || !access.options.closes) return false;
    constexpr booth_screen::HeaderColours colours{palette::light_blue, palette::light_magenta};
    booth_screen::say_labelled(colours, "  Closes on ", booths::day_text(*access.options.closes));
    booth_screen::say(palette::light_blue, ".");
    return true;
}

} // namespace standing
