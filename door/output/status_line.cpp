// The sysop's two-row status line on rows 24-25 of the local screen. It
// is never sent to the caller.
#include "door/output/status_line.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "door/orb.h"
#include "host/geometry.h"
#include "screen/teletype.h"
#include "screen/video.h"

namespace {

constexpr int status_attribute = palette::attribute(palette::black, palette::light_grey);
constexpr int upper = host::status_top_row;
constexpr int lower = host::status_bottom_row;

// Texts are not clipped, but none may start left of column 1.
int centred(int centre, const char* text) {
    int column = centre - static_cast<int>(std::strlen(text)) / 2;
    return column < 1 ? 1 : column;
}

// A text formatted from one value, kept until the value changes: the line is
// drawn before every key, and formatting costs more than drawing.
struct Formatted {
    long long value = -1;
    bool made = false;
    char text[host::screen_columns + 1] = {};
};

template <typename... Values>
const char* formatted(Formatted& kept, long long value, const char* format, Values... values) {
    if (!kept.made || kept.value != value) {
        std::snprintf(kept.text, sizeof kept.text, format, values...);
        kept.value = value;
        kept.made = true;
    }
    return kept.text;
}

void draw_session(std::int16_t time_on) {
    static Formatted time_on_text, security_text, connection_text, time_left_text;
    UIOutStr(upper, 2, OrbUserName);
    UIOutStr(upper, centred(40, OrbDoorName), OrbDoorName);
    UIOutStr(upper, 66, formatted(time_on_text, time_on, "Time On  : %3d", time_on));
    UIOutStr(lower, 2,
             formatted(security_text, OrbSecurityLevel, "Security Level: %d", OrbSecurityLevel));
    UIOutStr(lower, 33, "[HOME] For Help");
    const char* connection =
        OrbBaudRate != 0
            ? formatted(connection_text, static_cast<long long>(OrbBaudRate) * 2 + (OrbFOSSIL != 0),
                        "(%ld%s)", static_cast<long>(OrbBaudRate), OrbFOSSIL ? "F" : "")
            : "(LOCAL)";
    UIOutStr(lower, centred(55, connection), connection);
    const int time_left = OrbMinutesLeft - time_on;
    UIOutStr(lower, 66, formatted(time_left_text, time_left, "Time Left: %3d", time_left));
}

// The line as last drawn and what it was drawn from. It is drawn before
// every key, so one whose values and cells are still those is left alone.
struct Drawn {
    bool made = false;
    std::uint16_t help_shown = 0;
    std::int16_t time_on = 0, security = 0, minutes_left = 0, fossil = 0;
    std::int32_t baud = 0;
    std::array<char, orb_field_size> user{}, door{};

    static Drawn now(std::int16_t time_on) {
        Drawn values;
        values.help_shown = help;
        values.time_on = time_on;
        values.security = OrbSecurityLevel;
        values.minutes_left = OrbMinutesLeft;
        values.fossil = OrbFOSSIL;
        values.baud = OrbBaudRate;
        std::memcpy(values.user.data(), OrbUserName, values.user.size());
        std::memcpy(values.door.data(), OrbDoorName, values.door.size());
        return values;
    }
    // Against the values themselves, with no copy gathered first.
    bool same_as_now(std::int16_t now_on) const {
        return help_shown == help && time_on == now_on && security == OrbSecurityLevel &&
               minutes_left == OrbMinutesLeft && fossil == OrbFOSSIL && baud == OrbBaudRate &&
               std::memcmp(user.data(), OrbUserName, user.size()) == 0 &&
               std::memcmp(door.data(), OrbDoorName, door.size()) == 0;
    }
};
Drawn drawn;
// Kept apart from the values, which are gathered before every key.
std::array<unsigned char, 2 * host::screen_columns * 2> drawn_cells{};

void keep_cells() {
    UISave(upper, 1, lower, host::screen_columns, drawn_cells.data());
}
bool cells_kept() {
    std::array<unsigned char, 2 * host::screen_columns * 2> on_screen{};
    UISave(upper, 1, lower, host::screen_columns, on_screen.data());
    return on_screen == drawn_cells;
}

void draw_help() {
    UIOutStr(upper, 2, "[F6] Take 5 Minutes");
    UIOutStr(upper, 30, "[ALT]+[D] Drop To DOS");
    UIOutStr(upper, 65, "[F9] Quit Door");
    UIOutStr(lower, 2, "[F7] Give 5 Minutes");
    UIOutStr(lower, 30, "[F10] Chat Mode");
}

} // namespace

void DrawStatusLine() {
    if (statusline != 0) door::draw_status_line(OrbTimeOn());
}

void door::draw_status_line(std::int16_t time_on) {
    if (statusline == 0) return;
    if (drawn.made && drawn.same_as_now(time_on) && cells_kept()) {
        UICursorOn(); // where a draw leaves the cursor
        return;
    }
    UICursorOff();
    int row = UICursorRow();
    int column = UICursorColumn();
    UIFill(upper, 1, lower, host::screen_columns, ' ', status_attribute);
    if (help)
        draw_help();
    else
        draw_session(time_on);
    UICursorMove(row, column);
    UICursorOn();
    drawn = Drawn::now(time_on);
    drawn.made = true;
    keep_cells();
}
