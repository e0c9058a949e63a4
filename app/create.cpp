// The dialogue that creates a booth: subject, question, up to twenty
// choices and two settings, saved as a definition file and an index record.
#include <array>
#include <string>

#include "app/booth_screen.h"
#include "app/booths.h"
#include "door/orb.h"

namespace {

constexpr int choices_max = static_cast<int>(booths::choices_max);

struct Field {
    int width;
    int column;
    int row;
};

std::string ask(Field field) {
    booth_screen::draw_field(field.width, field.column, field.row);
    return booth_screen::read_answer(field.width + 1);
}

// The choice prompt "Choice #k: " ends in column 12, or 13 from k = 10.
Field choice_field(int k) {
    return {50, k < 10 ? 12 : 13, k + 7};
}

std::int16_t aborted() {
    OrbSetColor(13, 0);
    OrbPrintf("\nBooth creation aborted!");
    return 0;
}

bool ask_yes_no(const char* question) {
    OrbSetColor(13, 0);
    OrbPrintf("%s", question);
    return booth_screen::read_yes_no();
}

// Reads choices until an empty answer or the twentieth; returns how many.
int ask_choices(std::array<std::string, booths::choices_max>& answers) {
    OrbSetColor(13, 0);
    OrbPrintf("\nYou may now enter up to twenty choices.  Press enter alone to stop.\n");
    for (int k = 1; k <= choices_max; ++k) {
        OrbSetColor(13, 0);
        OrbPrintf("Choice #%d: ", k);
        std::string answer = ask(choice_field(k));
        if (answer.empty()) return k - 1;
        answers[static_cast<std::size_t>(k - 1)] = std::move(answer);
    }
    return choices_max;
}

// Saves the booth and selects it; false when a failure was reported.
bool save(const booths::NewBooth& booth) {
    booths::Created created = booths::create_booth_files(booth);
    if (created.code != booths::Code::none) {
        booth_screen::report(created.code, created.filename);
        return false;
    }
    booth_screen::select_booth(created.filename);
    return true;
}

} // namespace

std::int16_t create_booth() {
    OrbClrScr();
    booth_screen::set_activity("User is creating a booth.");
    OrbSetColor(13, 0);
    OrbPrintf("\nEnter a brief description of the booth: ");
    std::string subject = ask({20, 41, 2});
    if (subject.empty()) return aborted();
    OrbSetColor(13, 0);
    OrbPrintf("\nEnter the question below.  Press enter alone to abort.\n");
    std::string question = ask({79, 1, 5});
    if (question.empty()) return aborted();

    std::array<std::string, booths::choices_max> answers;
    int count = ask_choices(answers);
    bool add_answer =
        count < choices_max &&
        ask_yes_no("\nWould you like others to be able to add their own choice? (Y/N): ");
    bool anonymous = ask_yes_no("\nWould you like to remain anonymous? (Y/N): ");
    if (!ask_yes_no("\n\nSave this booth? (Y/N): ")) return 0;

    std::array<std::string_view, booths::choices_max> views;
    for (std::size_t i = 0; i < answers.size(); ++i) views[i] = answers[i];
    booths::NewBooth booth{
        subject, question,
        std::span<const std::string_view>(views.data(), static_cast<std::size_t>(count)),
        add_answer, anonymous};
    if (!save(booth)) return 0;

    OrbSetColor(9, 0);
    OrbPrintf("\nWould you like to vote on this booth now? (Y/N)");
    return booth_screen::read_yes_no() ? 1 : 0;
}
