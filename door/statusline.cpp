// The sysop's two-row status line on rows 24-25 of the local screen. It
// is never sent to the caller.
#include "door/statusline.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "door/orb.h"
#include "host/geometry.h"
#include "screen/lowlevel.h"
#include "screen/video.h"

namespace {

constexpr int status_attribute = palette::attribute(palette::black, palette::light_grey);
constexpr int upper = host::status_top_row;
constexpr int lower = host::status_bottom_row;

// Texts are not clipped, but none may start left of column 1.
int centred(int centre, const char* text) {
    // Half the length is rounded down: nine letters centred on 40 start at 36. A text of 82
    // letters would start at -1 and is moved to 1.
    int column = centre - static_cast<int>(std::strlen(text)) / 2;
    return column < 1 ? 1 : column;
}

void draw_session() {
    // One full row and the terminator; snprintf cuts whatever is longer.
    char text[host::screen_columns + 1];
    // Read once, so that both times shown come from the same minute and add up to OrbMinutesLeft:
    // 60 with 15 on shows 45 left.
    std::int16_t time_on = OrbTimeOn();
    UIOutStr(upper, 2, OrbUserName);
    UIOutStr(upper, centred(40, OrbDoorName), OrbDoorName);
    std::snprintf(text, sizeof text, "Time On  : %3d", time_on);
    UIOutStr(upper, 66, text);

    std::snprintf(text, sizeof text, "Security Level: %d", OrbSecurityLevel);
    UIOutStr(lower, 2, text);
    UIOutStr(lower, 33, "[HOME] For Help");
    // A rate of 0 marks a local session, which has no speed to show.
    if (OrbBaudRate != 0)
        std::snprintf(text, sizeof text, "(%ld%s)", static_cast<long>(OrbBaudRate),
                      OrbFOSSIL ? "F" : "");
    else
        std::snprintf(text, sizeof text, "(LOCAL)");
    UIOutStr(lower, centred(55, text), text);
    std::snprintf(text, sizeof text, "Time Left: %3d", OrbMinutesLeft - time_on);
    UIOutStr(lower, 66, text);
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
    // Leaves before the cursor is touched, so a hidden status line costs nothing.
    if (statusline == 0) return;
    UICursorOff();
    int row = UICursorRow();
    int column = UICursorColumn();
    // Both layouts share these rows and their texts vary in length, so the old ones are blanked
    // first.
    UIFill(upper, 1, lower, host::screen_columns, ' ', status_attribute);
    if (help)
        draw_help();
    else
        draw_session();
    UICursorMove(row, column);
    UICursorOn();
}
