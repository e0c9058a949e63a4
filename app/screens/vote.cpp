// Casting a vote: the booth shown with its choices, a caller's own choice
// where the author allowed one, the vote recorded or an earlier one changed.
#include <string>
#include <utility>
#include <vector>

#include "app/booths/multivote.h"
#include "app/screens/booth_screen.h"
#include "app/screens/booths.h"
#include "app/screens/features.h"
#include "app/screens/multipick.h"
#include "app/screens/standing.h"
#include "door/orb.h"

namespace {

constexpr std::size_t pause_before_choice = 17;
constexpr std::size_t most_choices_to_add_to = 18; // the 19th may be added, never the 20th

// The number that the last choice add_choice appended has in its booth.
int added_choice = 0;

void show_header(const booths::Definition& booth, const booth_screen::Access& access) {
    constexpr booth_screen::HeaderColours colours{palette::light_blue, palette::light_magenta};
    booth_screen::say_labelled(colours, "Booth created on ", booth.fdate + " ");
    booth_screen::say_labelled(colours, "by ", booth_screen::author_shown(booth, "ANONYMOUS"));
    booth_screen::say(palette::light_blue, ".");
    standing::show_closing_day(access); // leaves the colour as it found it
    OrbPrintf("\n\n");
    booth_screen::say(palette::white, (booth.question + "\n\n").c_str());
}

// Shows the numbered items and returns the highest number that the prompt
// accepts; the last one is "Add your own choice." when add_item is set.
int show_choices(const booths::Definition& booth, bool add_item) {
    std::size_t count = booth.answers.size();
    for (std::size_t k = 1; k <= count; ++k) {
        if (k == pause_before_choice)
            booth_screen::pause_for_more(palette::light_blue, "\nPress enter for more...");
        OrbSetColor(palette::white, palette::black);
        OrbPrintf("\n%zu\t", k);
        OrbSetColor(palette::light_magenta, palette::black);
        OrbPrintf("%s", booth.answers[k - 1].c_str());
    }
    if (!add_item) {
        OrbPrintf("\n");
        return static_cast<int>(count);
    }
    OrbSetColor(palette::white, palette::black);
    OrbPrintf("\n%zu\t", count + 1);
    OrbSetColor(palette::light_magenta, palette::black);
    OrbPrintf("Add your own choice.\n");
    return static_cast<int>(count + 1);
}

// The number of an item from 1 to items, or 0 for an abort.
int ask_vote(int items) {
    for (;;) {
        OrbSetColor(palette::light_blue, palette::black);
        OrbPrintf("\nCast your vote, or 0 to abort: ");
        std::string answer = booth_screen::read_line(3);
        if (!answer.empty() && answer[0] == '0') return 0;
        std::optional<int> number = booth_screen::leading_number(answer);
        if (number && *number >= 1 && *number <= items) return *number;
    }
}

// Records the vote, or changes the caller's earlier one; false when the new
// vote could not be appended. The scan of the votes file that came before
// the vote screen serves here too; a vote reached without one (on a booth
// just created) scans now.
bool record_vote(int ansnum) {
    if (selected_votes.vtd != vtd_file) voted_yet();
    if (votes_unreadable()) return false;
    if (selected_votes.voted == booths::Voted::yes) {
        change_vote(static_cast<std::int16_t>(ansnum));
        return true;
    }
    booths::Code code =
        booths::append_vote(session_caller(), vtd_file, ansnum, std::exchange(selected_votes, {}));
    if (code != booths::Code::none) {
        booth_screen::report(code, vtd_file);
        return false;
    }
    return true;
}

std::int16_t vote_aborted() {
    OrbSetColor(palette::light_blue, palette::black);
    OrbPrintf("\n\nAborted!");
    return 0;
}

// After the vote: the question whether to see the results, or why they are
// not shown.
std::int16_t offer_results(const booth_screen::Access& access) {
    if (!booth_screen::may_see_results(access, true)) {
        booth_screen::say(palette::light_blue, booth_screen::hidden_results_text(access));
        return 0;
    }
    OrbSetColor(palette::light_blue, palette::black);
    OrbPrintf("\n\nWould you like to view the results now? (Y/N)");
    return booth_screen::read_yes_no() ? 1 : 0;
}

// The caller's whole set, first vote or change; false when it could not
// be written (then the votes file is as it was).
bool record_set(const std::vector<int>& choices) {
    selected_votes = {};
    const booths::Code code = booths::write_voter_set(session_caller(), vtd_file, choices);
    if (code != booths::Code::none) {
        booth_screen::report(code, vtd_file);
        return false;
    }
    return true;
}

std::int16_t abort_at_prompt() {
    OrbSetColor(palette::light_magenta, palette::black);
    OrbPrintf("\n\nAborted!");
    data_filename[0] = '\0';
    return 0;
}

} // namespace

std::int16_t add_choice() {
    OrbPrintf("\n\nYour choice: "); // stays in the question's colour
    if (OrbAnsiColor) {
        OrbSetColor(palette::white, palette::blue);
        OrbGotoXY(14, 3);
        OrbPrintf("%50s", "");
        OrbGotoXY(14, 3);
    }
    std::string text = booth_screen::read_answer(static_cast<int>(booths::answer_max) + 1);
    if (text.empty()) return 0;
    OrbSetColor(palette::light_blue, palette::black);
    OrbPrintf("\n\nSave this option? (Y/N)");
    if (!booth_screen::read_yes_no()) return 0;
    booths::Code code = booths::append_choice(session_caller(), data_filename, text, &added_choice);
    if (code != booths::Code::none) {
        booth_screen::report(code, data_filename);
        return 0;
    }
    return 1;
}

// A votes file that cannot be read counts as voted, after its error: a
// second record of the caller must never be appended on a guess.
std::int16_t voted_yet() {
    selected_votes = booths::has_voted(session_caller(), vtd_file);
    if (votes_unreadable()) booth_screen::report(booths::Code::read_votes, vtd_file);
    return selected_votes.voted == booths::Voted::no ? 0 : 1;
}

// Made in place when voted_yet's scan of this booth allows it.
std::int16_t change_vote(std::int16_t ansnum) {
    booths::VotesScan scan = std::exchange(selected_votes, {});
    if (scan.vtd != vtd_file) scan = {};
    booths::Code code = booths::change_vote_file(session_caller(), vtd_file, ansnum, scan);
    if (code == booths::Code::none) return 1;
    booth_screen::report(code, vtd_file);
    return 0;
}

std::int16_t withdraw_vote() {
    if (booth_screen::selected_booth_closed()) {
        booth_screen::refuse("\n\nThis booth is closed.");
        return 0;
    }
    if (!voted_yet()) {
        booth_screen::refuse("\n\nYou have not voted on this booth.");
        return 0;
    }
    if (votes_unreadable()) return 0;
    booth_screen::say(palette::light_blue, "\n\nWithdraw your vote? (Y/N) ");
    if (!booth_screen::read_yes_no()) return 0;
    selected_votes = {};
    booths::Code code = booths::rewrite_voter_records(session_caller(), vtd_file, std::nullopt);
    if (code != booths::Code::none) {
        booth_screen::report(code, vtd_file);
        return 0;
    }
    booth_screen::say(palette::light_blue, "\n\nYour vote has been withdrawn.");
    return 1;
}

namespace {

// The vote of a booth whose callers may pick several choices.
std::int16_t vote_several(const booths::Definition& booth, const booth_screen::Access& access,
                          int picks, int items, int add_item) {
    std::optional<multipick::Picked> picked = multipick::ask(picks, items, add_item);
    if (!picked) return abort_at_prompt();
    if (picked->add) {
        OrbClrScr();
        OrbSetColor(palette::white, palette::black);
        OrbPrintf("%s", booth.question.c_str());
        if (!add_choice()) return vote_aborted();
        picked->choices.push_back(added_choice);
    }
    if (!record_set(picked->choices)) return 0;
    return offer_results(access);
}

} // namespace

std::int16_t vote_booth() {
    OrbClrScr();
    booth_screen::set_activity("Voting!");
    if (data_filename[0] == '\0') return 0;
    if (!features::may_vote()) {
        booth_screen::refuse("Your security level may not vote.");
        return 0;
    }
    std::optional<booths::Definition> booth = booths::read_definition(data_filename);
    if (!booth) {
        booth_screen::report(booths::Code::read_definition_vote, data_filename);
        return 0;
    }
    const booth_screen::Access access = booth_screen::access_to(data_filename, *booth);
    // A damaged options file read for the picks alone holds the booth closed:
    // a guess of one could turn a change of a set into two records for one choice.
    const std::optional<int> picks = booth_screen::selected_booth_picks_read(*booth, access);
    if (access.closed || !picks) {
        booth_screen::refuse("This booth is closed.");
        return 0;
    }
    show_header(*booth, access);
    // Not offered below the level that may add one.
    bool add_item = booth->add_answer != 0 && booth->answers.size() <= most_choices_to_add_to &&
                    features::may_add_choice();
    int items = show_choices(*booth, add_item);
    if (*picks > 1) return vote_several(*booth, access, *picks, items, add_item ? items : 0);
    int ansnum = ask_vote(items);
    if (ansnum == 0) return abort_at_prompt();
    if (add_item && ansnum == items) {
        OrbClrScr();
        OrbSetColor(palette::white, palette::black);
        OrbPrintf("%s", booth->question.c_str());
        if (!add_choice()) return vote_aborted();
        ansnum = added_choice; // later than the item shown when another node added one too
    }
    if (!record_vote(ansnum)) return 0;
    return offer_results(access);
}
