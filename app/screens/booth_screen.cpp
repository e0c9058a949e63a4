#include "app/screens/booth_screen.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "app/booths/io.h"
#include "app/booths/records.h"
#include "app/screens/booths.h"
#include "app/screens/features.h"
#include "door/orb.h"
#include "host/text.h"

namespace booth_screen {

namespace {
constexpr int longest_answer = 80; // the question's field, with its terminator

std::string without_controls(std::string_view text) {
    std::string kept;
    for (char c : text)
        if (!host::is_control(static_cast<unsigned char>(c))) kept.push_back(c);
    return kept;
}
} // namespace

void set_activity(const char* text) {
    std::snprintf(OrbDoorName, sizeof OrbDoorName, "%s", text);
}

std::optional<char> character_of(int key) {
    if (key < 0 || key > 0xFF) return std::nullopt;
    return static_cast<char>(key);
}

char read_key_among(std::string_view keys) {
    for (;;) {
        const std::optional<char> key = character_of(OrbGetch());
        if (key && keys.find(*key) != std::string_view::npos) return *key;
    }
}

bool read_yes_no() {
    char key = read_key_among("yYnN");
    return key == 'y' || key == 'Y';
}

void draw_field(int width, int column, int row) {
    OrbSetColor(palette::white, palette::blue);
    if (!OrbAnsiColor) return;
    OrbPrintf("%*s", width, "");
    OrbGotoXY(column, row);
}

void draw_field_here(int width) {
    OrbSetColor(palette::white, palette::blue);
    if (!OrbAnsiColor) return;
    OrbPrintf("%*s%s", width, "", std::string(static_cast<std::size_t>(width), '\b').c_str());
}

std::string read_line(int size) {
    std::array<char, longest_answer> buffer{};
    if (size > longest_answer) size = longest_answer;
    OrbGets(buffer.data(), size);
    return buffer.data();
}

std::string read_answer(int size) {
    return without_controls(read_line(size));
}

std::optional<int> leading_number(std::string_view answer) {
    int value = 0;
    std::size_t digits = 0;
    // Answers are a few characters long; nine digits cannot overflow.
    while (digits < answer.size() && digits < 9 &&
           host::is_digit(static_cast<unsigned char>(answer[digits])))
        value = value * 10 + (answer[digits++] - '0');
    if (digits == 0) return std::nullopt;
    return value;
}

void report(booths::Code code, std::string_view file) {
    booths::log_error(code, file);
    OrbSetColor(booths::screen_colour(code), palette::black);
    OrbPrintf("%s", booths::screen_text(code));
}

void say(int colour, const char* text) {
    OrbSetColor(colour, palette::black);
    OrbPrintf("%s", text);
}

void say_labelled(HeaderColours colours, const char* label, const std::string& value) {
    say(colours.label, label);
    say(colours.value, value.c_str());
}

std::string author_shown(const booths::Definition& booth, const char* anonymous) {
    return booth.anonymous ? anonymous : booth.author;
}

void pause_for_more(int colour, const char* prompt) {
    say(colour, prompt);
    OrbGetch();
    if (OrbAnsiColor) {
        OrbPrintf("\r                           ");
        OrbGotoXY(1, 21);
    }
}

Access access_to(std::string_view definition, const booths::Definition& booth, bool log_damage) {
    Access access;
    access.author = booth.author == booths::io::stored_user();
    access.sysop = features::caller_is_sysop();
    if (!features::booth_options_on()) return access;
    const booths::OptionsRead read = booths::read_options(session_caller(), definition, log_damage);
    access.options = read.options;
    access.damaged = read.damaged;
    // A booth that never had options (one of the seed's) takes the door's
    // default; a damaged file holds it closed (booths::damaged_options).
    if (!read.found) access.options.results = features::current.results;
    access.closed = booths::is_closed(access.options, features::today());
    return access;
}

bool may_see_results(const Access& access, bool voted) {
    if (access.author || access.sysop) return true;
    switch (access.options.results) {
    case booths::Visibility::always:
        return true;
    case booths::Visibility::after_vote:
        return voted || access.closed;
    case booths::Visibility::after_close:
        return access.closed;
    case booths::Visibility::author:
        break;
    }
    return false;
}

const char* hidden_results_text(const Access& access) {
    if (access.damaged) return "\n\nThe results are hidden until the sysop repairs this booth.";
    switch (access.options.results) {
    case booths::Visibility::after_vote:
        return "\n\nThe results are shown once you have voted.";
    case booths::Visibility::after_close:
        return "\n\nThe results are shown once the booth closes.";
    default:
        break;
    }
    return "\n\nOnly the booth's author sees its results.";
}

std::optional<int> selected_booth_picks_read(const booths::Definition& booth,
                                             const Access& access) {
    int picks = 1;
    if (features::booth_options_on()) {
        picks = access.options.picks;
    } else if (features::current.multi_answer) {
        // One read: a second one that failed could make a set booth single.
        const booths::OptionsRead read =
            booths::read_options(session_caller(), data_filename, false);
        if (read.damaged) return std::nullopt;
        picks = read.options.picks;
    }
    return std::clamp(picks, 1, std::max(1, static_cast<int>(booth.answers.size())));
}

int selected_booth_picks(const booths::Definition& booth, const Access& access) {
    return selected_booth_picks_read(booth, access).value_or(1);
}

bool selected_booth_closed() {
    if (!features::booth_options_on()) return false;
    return booths::is_closed(booths::read_options(session_caller(), data_filename, false).options,
                             features::today());
}

void refuse(const char* text) {
    say(palette::light_blue, text);
}

} // namespace booth_screen
