/*
 * Gathers the numbers of several choices before anything is done with them. ask calls ask_one for
 * each pick; ask_one repeats its prompt until the line is a number in range, a finish or an abort,
 * and ask refuses repeats and stops at the limit. An abort drops the picks already made.
 */
#include "app/screens/multipick.h"

#include <algorithm>
#include <string>

#include "app/screens/booth_screen.h"
#include "door/orb.h"

namespace multipick {

namespace {

enum class Answer { pick, finish, abort };

// number counts only with Answer::pick; otherwise it stays 0.
struct Typed {
    Answer answer = Answer::pick;
    int number = 0;
};

// The k-th number, from 1 to items; as at the single vote's prompt a
// leading "0" aborts and anything else out of range asks again.
Typed ask_one(int k, int items) {
    for (;;) {
        OrbSetColor(palette::light_blue, palette::black);
        if (k == 1)
            OrbPrintf("\nYour choice #1, or 0 to abort: ");
        else
            OrbPrintf("\nYour choice #%d, enter alone when done, or 0 to abort: ", k);
        const std::string answer = booth_screen::read_line(3);
        // At the first prompt an empty line does not finish, as nothing has been picked yet.
        if (answer.empty() && k > 1) return {Answer::finish};
        if (!answer.empty() && answer[0] == '0') return {Answer::abort};
        const std::optional<int> number = booth_screen::leading_number(answer);
        if (number && *number >= 1 && *number <= items) return {Answer::pick, *number};
    }
}

} // namespace

std::optional<Picked> ask(int picks, int items, int add_item) {
    Picked picked;
    OrbSetColor(palette::light_blue, palette::black);
    OrbPrintf("\nYou may pick up to %d different choices.", picks);
    while (static_cast<int>(picked.choices.size()) < picks) {
        // The prompt's number follows the picks kept, so a repeat is asked again under the same
        // number: typing 2, 2, 5 shows #1, #2, #2.
        const Typed typed = ask_one(static_cast<int>(picked.choices.size()) + 1, items);
        if (typed.answer == Answer::abort) return std::nullopt;
        if (typed.answer == Answer::finish) break;
        // ask_one returns no pick below 1, so an add_item of 0 never matches. The item itself is
        // not put in choices; earlier picks stay.
        if (typed.number == add_item) {
            picked.add = true;
            break;
        }
        if (std::find(picked.choices.begin(), picked.choices.end(), typed.number) !=
            picked.choices.end()) {
            booth_screen::say(palette::light_magenta, "You have picked that choice already.");
            continue;
        }
        picked.choices.push_back(typed.number);
    }
    return picked;
}

} // namespace multipick
