/*
 * Tells a caller how they stand with the selected booth: the answer they voted for and the day it
 * closes. The vote comes from the record kept in selected_votes when that is usable, otherwise
 * from a lookup by voters_choice. Nothing is printed while the standing feature is off or when
 * there is no vote or closing day to show.
 */
#include "app/standing.h"

#include "app/boothmeta.h"
#include "app/booths.h"
#include "app/boothvoter.h"
#include "app/features.h"
#include "door/orb.h"

namespace standing {

namespace {

// The number at the front of the scanned record's bytes.
std::optional<int> scanned_vote(const booths::VotesScan& scan) {
    // The kept scan counts only for the current vtd_file. At most nine digits keep the number
    // within an int; "12Ann" with number_digits 2 goes 0, 1, 12.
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

void show_own_vote() {
    if (!features::current.standing) return;
    const std::optional<int> vote = own_vote();
    if (!vote) return;
    const std::optional<booths::Definition> booth = booths::read_definition(data_filename);
    // A record for no choice the booth has names nothing worth showing.
    if (!booth || *vote < 1 || static_cast<std::size_t>(*vote) > booth->answers.size()) return;
    constexpr booth_screen::HeaderColours colours{palette::light_blue, palette::light_magenta};
    // Votes count from 1 and answers from 0, so vote 1 shows answers[0].
    booth_screen::say_labelled(colours, "\nYou voted for ",
                               booth->answers[static_cast<std::size_t>(*vote - 1)]);
    booth_screen::say(palette::light_blue, ".");
}

// True only when the line was printed.
bool show_closing_day(const booth_screen::Access& access) {
    if (!features::current.standing || !access.options.closes) return false;
    constexpr booth_screen::HeaderColours colours{palette::light_blue, palette::light_magenta};
    booth_screen::say_labelled(colours, "  Closes on ", booths::day_text(*access.options.closes));
    booth_screen::say(palette::light_blue, ".");
    return true;
}

} // namespace standing
