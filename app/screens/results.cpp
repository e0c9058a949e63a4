// The results of the selected booth: every choice's whole share of the votes
// (of the voters, where callers pick several choices), or with
// RESULTS_STYLE=COUNTS its count and a bar as well.
#include <array>
#include <cstdint>
#include <string>

#include "app/booths/ballots.h"
#include "app/booths/voter.h"
#include "app/screens/booth_screen.h"
#include "app/screens/booths.h"
#include "app/screens/features.h"
#include "door/orb.h"

namespace {

constexpr std::size_t pause_before_choice = 14;
constexpr int bar_cells = 12;

// The closing state beside the date, while booths carry options.
void show_closing(const booth_screen::Access& access) {
    if (!features::booth_options_on()) return;
    if (access.closed) {
        booth_screen::say(palette::light_blue, "  (closed)");
        OrbSetColor(palette::white, palette::black);
    } else if (access.options.closes) {
        OrbPrintf("%s", ("  (closes " + booths::day_text(*access.options.closes) + ")").c_str());
    }
}

void show_header(const booths::Definition& booth, const booth_screen::Access& access) {
    constexpr booth_screen::HeaderColours colours{palette::light_blue, palette::white};
    booth_screen::say_labelled(colours,
                               "Booth Author: ", booth_screen::author_shown(booth, "Anonymous"));
    booth_screen::say_labelled(colours, "\nCreated on ", booth.fdate);
    show_closing(access);
    OrbPrintf("\n\n%s", booth.question.c_str());
    OrbPrintf("\n\n                           Voting Results\n");
    OrbSetColor(palette::light_magenta, palette::black);
    // A plain caller's terminal may show no box drawing.
    OrbPrintf("%s\n", std::string(79, OrbAnsiColor ? '\xC4' : '-').c_str());
}

// What the shares are of: every vote, or, where callers pick several
// choices, every voter.
struct Counted {
    const std::array<std::int64_t, booths::choices_max>& counts;
    std::int64_t of;
    std::uint32_t own = 0; // bit k - 1: the caller's own choice k, for the counts
};

void show_share(const booths::Definition& booth, const Counted& counted, std::size_t k) {
    OrbSetColor(palette::white, palette::black);
    OrbPrintf("%d%%", booths::percentage(counted.counts[k - 1], counted.of));
    OrbSetColor(palette::light_blue, palette::black);
    OrbPrintf("\t%s\n", booth.answers[k - 1].c_str());
}

// A bar of whole cells for percent; plain callers get "#" for a block.
std::string bar(int percent) {
    const int filled = (percent * bar_cells + 50) / 100;
    const char block = OrbAnsiColor ? '\xDB' : '#';
    const char rest = OrbAnsiColor ? '\xB0' : ' ';
    return std::string(static_cast<std::size_t>(filled), block) +
           std::string(static_cast<std::size_t>(bar_cells - filled), rest);
}

// "100%  12345 bar * choice": 26 columns before the text of 50.
void show_count(const booths::Definition& booth, const Counted& counted, std::size_t k) {
    const std::int64_t votes = counted.counts[k - 1];
    const int percent = booths::percentage(votes, counted.of);
    const bool own = (counted.own >> (k - 1) & 1U) != 0;
    OrbSetColor(palette::white, palette::black);
    OrbPrintf("%3d%% %6lld ", percent, static_cast<long long>(votes));
    OrbSetColor(palette::light_magenta, palette::black);
    OrbPrintf("%s", bar(percent).c_str());
    OrbSetColor(palette::white, palette::black);
    // A printing glyph: the arrow at 0x10 is a control byte to a UTF-8 or
    // ANSI terminal, which shows nothing for it.
    OrbPrintf(" %c ", own ? (OrbAnsiColor ? '\xAF' : '>') : ' ');
    OrbSetColor(palette::light_blue, palette::black);
    OrbPrintf("%s\n", booth.answers[k - 1].c_str());
}

bool counts_style() {
    return features::current.style == features::ResultsStyle::counts;
}

void show_choices(const booths::Definition& booth, const Counted& counted) {
    for (std::size_t k = 1; k <= booth.answers.size(); ++k) {
        if (k == pause_before_choice)
            booth_screen::pause_for_more(palette::light_magenta, "Press enter for more...");
        if (counts_style())
            show_count(booth, counted, k);
        else
            show_share(booth, counted, k);
    }
}

void show_votes(const booths::Definition& booth, const booths::Tally& tally) {
    std::uint32_t own = 0;
    if (counts_style()) {
        const std::optional<int> choice = booths::voters_choice(session_caller(), vtd_file);
        if (choice && *choice >= 1 && *choice <= static_cast<int>(booths::choices_max))
            own = std::uint32_t{1} << (*choice - 1);
    }
    show_choices(booth, {tally.counts, tally.total, own});
    if (!counts_style()) return;
    OrbSetColor(palette::white, palette::black);
    OrbPrintf("\nTotal: %lld vote%s", static_cast<long long>(tally.total),
              tally.total == 1 ? "" : "s");
}

// Each choice's share of the voters, in either style, and how many voted.
void show_voters(const booths::Definition& booth, const booths::Ballots& ballots, int picks) {
    show_choices(booth, {ballots.counts, ballots.voters, counts_style() ? ballots.own : 0});
    OrbSetColor(palette::white, palette::black);
    OrbPrintf("\nTotal: %lld voter%s, up to %d choices each",
              static_cast<long long>(ballots.voters), ballots.voters == 1 ? "" : "s", picks);
}

// A booth of several answers a caller: the shares are of the voters.
std::int16_t view_ballots(const booths::Definition& booth, int picks) {
    const std::string own = counts_style() ? session_caller().name : std::string();
    const booths::Ballots ballots =
        booths::count_ballots(vtd_file, picks, booth.answers.size(), own);
    if (!ballots.found || ballots.records == 0) {
        OrbPrintf("\n\nNo votes yet.");
        return 1;
    }
    show_voters(booth, ballots, picks);
    return 1;
}

} // namespace

std::int16_t view_results() {
    booth_screen::set_activity("User is viewing booth results");
    OrbClrScr();
    std::optional<booths::Definition> booth = booths::read_definition(data_filename);
    if (!booth) {
        booth_screen::report(booths::Code::read_definition_results, data_filename);
        return 0;
    }
    const booth_screen::Access access = booth_screen::access_to(data_filename, *booth);
    show_header(*booth, access);
    const bool voted = access.options.results == booths::Visibility::after_vote && voted_yet() != 0;
    if (!booth_screen::may_see_results(access, voted)) {
        OrbPrintf("%s", booth_screen::hidden_results_text(access));
        return 1;
    }
    const int picks = booth_screen::selected_booth_picks(*booth, access);
    if (picks > 1) return view_ballots(*booth, picks);
    const booths::Tally tally = booths::tally_votes(vtd_file);
    // A votes file without a record has no shares to show either.
    if (!tally.found || tally.total == 0) {
        OrbPrintf("\n\nNo votes yet.");
        return 1;
    }
    show_votes(*booth, tally);
    return 1;
}
