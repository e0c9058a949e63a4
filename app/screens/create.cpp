// The dialogue that creates a booth: subject, question, up to twenty
// choices and two settings, saved as a definition file and an index record.
#include <array>
#include <string>

#include "app/booths/options.h"
#include "app/screens/booth_screen.h"
#include "app/screens/booths.h"
#include "app/screens/features.h"
#include "app/screens/moderation.h"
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
    OrbSetColor(palette::light_magenta, palette::black);
    OrbPrintf("\nBooth creation aborted!");
    return 0;
}

bool ask_yes_no(const char* question) {
    OrbSetColor(palette::light_magenta, palette::black);
    OrbPrintf("%s", question);
    return booth_screen::read_yes_no();
}

// Reads choices until an empty answer or the twentieth; returns how many.
int ask_choices(std::array<std::string, booths::choices_max>& answers) {
    OrbSetColor(palette::light_magenta, palette::black);
    OrbPrintf("\nYou may now enter up to twenty choices.  Press enter alone to stop.\n");
    for (int k = 1; k <= choices_max; ++k) {
        OrbSetColor(palette::light_magenta, palette::black);
        OrbPrintf("Choice #%d: ", k);
        std::string answer = ask(choice_field(k));
        if (answer.empty()) return k - 1;
        answers[static_cast<std::size_t>(k - 1)] = std::move(answer);
    }
    return choices_max;
}

// Who may see the results, by the letter that picks it at the prompt and the
// word that names it there.
struct VisibilityChoice {
    char letter; // lower case; the upper case picks it too
    booths::Visibility visibility;
    const char* word;
};

constexpr std::array<VisibilityChoice, 4> visibility_choices = {{
    {'a', booths::Visibility::always, "anyone"},
    {'v', booths::Visibility::after_vote, "voters"},
    {'c', booths::Visibility::after_close, "after closing"},
    {'u', booths::Visibility::author, "author only"},
}};

constexpr char lower_case(char key) {
    return key >= 'A' && key <= 'Z' ? static_cast<char>(key - 'A' + 'a') : key;
}

const char* visibility_word(booths::Visibility visibility) {
    for (const VisibilityChoice& choice : visibility_choices)
        if (choice.visibility == visibility) return choice.word;
    return visibility_choices[0].word;
}

booths::Visibility ask_visibility() {
    const booths::Visibility fallback = features::current.results;
    booth_screen::say(
        palette::light_magenta,
        "\nWho may see the results?  (A)nyone  (V)oters  after (C)losing  a(U)thor only");
    OrbPrintf("\nPress a letter, or enter alone for %s: ", visibility_word(fallback));
    const char key = lower_case(booth_screen::read_key_among("aAvVcCuU\r"));
    for (const VisibilityChoice& choice : visibility_choices)
        if (choice.letter == key) return choice.visibility;
    return fallback;
}

// A day from today on, or none for a booth that stays open.
std::optional<booths::Day> ask_closing_day() {
    constexpr int width = 10;
    for (;;) {
        booth_screen::say(palette::light_magenta,
                          "\nClosing date (M/D/YYYY), or enter alone for none: ");
        booth_screen::draw_field_here(width);
        const std::string answer = booth_screen::read_answer(width + 1);
        if (answer.empty()) return std::nullopt;
        const std::optional<booths::Day> day = booths::parse_day(answer);
        if (day && *day >= features::today()) return day;
        booth_screen::say(palette::light_magenta, "That is not a date from today on.");
    }
}

// How many of the count choices each caller may pick (MULTI_ANSWER); enter
// alone is one. Asked again, as the seed's prompts are, until it fits.
int ask_picks(int count) {
    constexpr int width = 2;
    const std::string prompt =
        "\nHow many choices may each caller pick? (1-" + std::to_string(count) + "): ";
    for (;;) {
        booth_screen::say(palette::light_magenta, prompt.c_str());
        booth_screen::draw_field_here(width);
        const std::string answer = booth_screen::read_answer(width + 1);
        if (answer.empty()) return 1;
        const std::optional<int> picks = booth_screen::leading_number(answer);
        if (picks && *picks >= 1 && *picks <= count) return *picks;
    }
}

// The author's choices for the booth's options file.
booths::BoothOptions ask_options() {
    booths::BoothOptions options;
    options.results = ask_visibility();
    if (features::current.closing) options.closes = ask_closing_day();
    return options;
}

// Saves the booth, with its options file while booths carry options or
// its callers may pick several choices, and selects it; false when a
// failure was reported.
bool save(booths::NewBooth booth, const booths::BoothOptions& options) {
    const std::string options_file = features::booth_options_on() || options.picks > 1
                                         ? booths::options_text(options)
                                         : std::string();
    booth.options = options_file;
    booths::Created created = booths::create_booth_files(session_caller(), booth);
    if (created.code != booths::Code::none) {
        booth_screen::report(created.code, created.code == booths::Code::write_options
                                               ? booths::options_name(created.filename)
                                               : created.filename);
        return false;
    }
    moderation::tell_held(created.filename);
    booth_screen::select_booth(created.filename);
    return true;
}

} // namespace

std::int16_t create_booth() {
    OrbClrScr();
    booth_screen::set_activity("User is creating a booth.");
    if (!features::may_create()) {
        booth_screen::refuse("Your security level may not create booths.");
        return 0;
    }
    if (!moderation::may_open_another()) return 0;
    OrbSetColor(palette::light_magenta, palette::black);
    OrbPrintf("\nEnter a brief description of the booth: ");
    std::string subject = ask({20, 41, 2});
    if (subject.empty()) return aborted();
    OrbSetColor(palette::light_magenta, palette::black);
    OrbPrintf("\nEnter the question below.  Press enter alone to abort.\n");
    std::string question = ask({79, 1, 5});
    if (question.empty()) return aborted();

    std::array<std::string, booths::choices_max> answers;
    int count = ask_choices(answers);
    // With one choice or none there is nothing to pick several of.
    const int picks = features::current.multi_answer && count > 1 ? ask_picks(count) : 1;
    bool add_answer =
        count < choices_max &&
        ask_yes_no("\nWould you like others to be able to add their own choice? (Y/N): ");
    bool anonymous = ask_yes_no("\nWould you like to remain anonymous? (Y/N): ");
    booths::BoothOptions options =
        features::booth_options_on() ? ask_options() : booths::BoothOptions{};
    options.picks = picks;
    if (!ask_yes_no("\n\nSave this booth? (Y/N): ")) return 0;

    std::array<std::string_view, booths::choices_max> views;
    for (std::size_t i = 0; i < answers.size(); ++i) views[i] = answers[i];
    booths::NewBooth booth{
        subject,
        question,
        std::span<const std::string_view>(views.data(), static_cast<std::size_t>(count)),
        add_answer,
        anonymous,
        {},
        moderation::mark_for_new_booth()};
    if (!save(booth, options)) return 0;

    OrbSetColor(palette::light_blue, palette::black);
    OrbPrintf("\nWould you like to vote on this booth now? (Y/N)");
    return booth_screen::read_yes_no() ? 1 : 0;
}
