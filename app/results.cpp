// The results of the selected booth: every choice's whole share of the votes.
#include <string>

#include "app/booth_screen.h"
#include "app/booths.h"
#include "door/orb.h"

namespace {

constexpr std::size_t pause_before_choice = 14;

void show_header(const booths::Definition& booth) {
    OrbSetColor(9, 0);
    OrbPrintf("Booth Author: ");
    OrbSetColor(15, 0);
    if (booth.anonymous)
        OrbPrintf("Anonymous");
    else
        OrbPrintf("%s", booth.author.c_str());
    OrbSetColor(9, 0);
    OrbPrintf("\nCreated on ");
    OrbSetColor(15, 0);
    OrbPrintf("%s", booth.fdate.c_str());
    OrbPrintf("\n\n%s", booth.question.c_str());
    OrbPrintf("\n\n                           Voting Results\n");
    OrbSetColor(13, 0);
    OrbPrintf("%s\n", std::string(79, '\xC4').c_str());
}

void pause_for_more() {
    OrbSetColor(13, 0);
    OrbPrintf("Press enter for more...");
    OrbGetch();
    if (OrbAnsiColor) {
        OrbPrintf("\r                           ");
        OrbGotoXY(1, 21);
    }
}

void show_shares(const booths::Definition& booth, const booths::Tally& tally) {
    for (std::size_t k = 1; k <= booth.answers.size(); ++k) {
        if (k == pause_before_choice) pause_for_more();
        OrbSetColor(15, 0);
        OrbPrintf("%d%%", booths::percentage(tally.counts[k - 1], tally.total));
        OrbSetColor(9, 0);
        OrbPrintf("\t%s\n", booth.answers[k - 1].c_str());
    }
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
    show_header(*booth);
    booths::Tally tally = booths::tally_votes(vtd_file);
    // A votes file without a record has no shares to show either.
    if (!tally.found || tally.total == 0) {
        OrbPrintf("\n\nNo votes yet.");
        return 1;
    }
    show_shares(*booth, tally);
    return 1;
}
