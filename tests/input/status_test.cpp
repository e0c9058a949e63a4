// Session time and the sysop's status line.
#include <string>
#include <vector>

#include "door/input/sysop_keys.h"
#include "door/output/status_line.h"
#include "host/keys.h"
#include "support/door_fixture.h"
#include "support/screen_text.h"

namespace door_test {
namespace {

using testing_support::cell_attr;
using testing_support::cell_char;
using testing_support::screen_row;

// The month is fixed, so going from day 21 to day 22 crosses one midnight and nothing else.
host::LocalTime at(int day, int hour, int minute, int second) {
    return {1996, 12, day, 0, hour, minute, second};
}

using SessionTimeTest = DoorSession;

TEST_F(SessionTimeTest, TimeOnCountsWholeMinutesSinceLogon) {
    struct Case {
        host::LocalTime logon, now;
        std::int16_t minutes;
    };
    // The difference is taken within one day. From 23:59:30 to 0:00:29 are 59 seconds, so no whole
    // minute. From 12:00 back to 11:00 is -60 minutes, which wraps to 1440 - 60 = 1380.
    for (Case c : {
             Case{at(21, 12, 0, 0), at(21, 12, 0, 59), 0},
             Case{at(21, 12, 0, 0), at(21, 12, 1, 0), 1},
             Case{at(21, 23, 59, 30), at(22, 0, 0, 29), 0},
             Case{at(21, 23, 59, 30), at(22, 0, 0, 30), 1},
             Case{at(21, 23, 59, 30), at(22, 0, 30, 30), 31},
             Case{at(21, 6, 12, 0), at(22, 6, 12, 30), 0},   // a day later counts from 0 again
             Case{at(21, 12, 0, 0), at(21, 11, 0, 0), 1380}, // clock set back an hour
         }) {
        // The trace shows the time as one number, for example 120059 for 12:00:59.
        SCOPED_TRACE(c.now.hour * 10000 + c.now.minute * 100 + c.now.second);
        // The order matters: log_on_now takes the logon from the clock, so the clock must show the
        // logon time first and the later time only afterwards.
        clock.set_time(c.logon);
        log_on_now();
        clock.set_time(c.now);
        EXPECT_EQ(OrbTimeOn(), c.minutes);
        // The time left is not held at zero. With 60 minutes and 1380 on, it is -1320.
        EXPECT_EQ(OrbTimeLeft(), OrbMinutesLeft - c.minutes);
    }
}

TEST_F(SessionTimeTest, TimeLeftFollowsTheSysopsF7) {
    // 60 minutes less 61 gives -1. F7 raises the allowance to 65, and 65 - 61 gives 4.
    clock.advance(61min);
    EXPECT_EQ(OrbTimeLeft(), -1);
    local_key(host::key::function_key(7));
    EXPECT_EQ(SysopKey(), 0);
    EXPECT_EQ(OrbTimeLeft(), 4);
}

struct Text {
    int row, column;
    std::string text;
};

// Each text starts exactly at its column: the cell before it is blank.
void expect_texts(const std::vector<Text>& texts) {
    for (const Text& t : texts) {
        SCOPED_TRACE(t.text);
        EXPECT_EQ(screen_row(t.row).substr(static_cast<std::size_t>(t.column - 1), t.text.size()),
                  t.text);
        // Column 1 has no cell before it to look at.
        if (t.column > 1) {
            EXPECT_EQ(cell_char(t.row, t.column - 1), ' ');
        }
    }
}

void expect_status_colours() {
    // Both rows are checked over their full width, blanks included. The ASSERT leaves at the first
    // wrong cell, which avoids up to 160 failures for one cause.
    for (int row = 24; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            ASSERT_EQ(cell_attr(row, column), 0x70) << row << "," << column;
}

using StatusLineTest = DoorSession;

TEST_F(StatusLineTest, SessionVariantInALocalSession) {
    // 125 s are two whole minutes, so the line shows 2 on and 30 - 2 = 28 left.
    clock.advance(125s);
    OrbMinutesLeft = 30;
    DrawStatusLine();
    expect_texts({{24, 2, "Ada Lovelace "},
                  {24, 36, "Pollwick "},
                  {24, 66, "Time On  :   2"},
                  {25, 2, "Security Level: 10 "},
                  {25, 33, "[HOME] For Help "},
                  {25, 52, "(LOCAL) "},
                  {25, 66, "Time Left:  28"}});
    expect_status_colours();
}

TEST_F(StatusLineTest, RemoteConnectionCentredOnColumn55) {
    struct Case {
        std::int32_t rate;
        std::int16_t fossil;
        Text shown;
    };
    // The text starts at 55 less half its length, rounded down. "(2400F)" has 7 characters and
    // starts at 55 - 3 = 52, "(9600)" has 6 and also starts at 52, and "(14400F)" has 8 and starts
    // at 51. The F appears when OrbFOSSIL is 1.
    for (const Case& c :
         {Case{2400, 1, {25, 52, "(2400F) "}}, Case{9600, 0, {25, 52, "(9600) "}},
          Case{14400, 1, {25, 51, "(14400F) "}}, Case{115200, 0, {25, 51, "(115200) "}}}) {
        OrbBaudRate = c.rate;
        OrbFOSSIL = c.fossil;
        DrawStatusLine();
        expect_texts({c.shown});
    }
}

TEST_F(StatusLineTest, NamesAndNumbersAtTheirColumns) {
    struct Case {
        const char* door_name;
        std::int16_t minutes_left;
        std::int16_t security;
        std::vector<Text> shown;
    };
    // The name is 80 characters long. Centring works out as 40 less half the length, which puts
    // "Booths!" at 37 but this name at 0, so the start must be held at column 1. There it covers
    // the caller's name.
    const std::string long_name = "<" + std::string(79, 'D');
    // The minutes are set right in three places, and a longer number pushes on to the right: 1234
    // ends in column 80, the last one.
    for (const Case& c : {
             Case{"Pollwick", -3, 10, {{25, 66, "Time Left:  -3"}}},
             Case{"Pollwick",
                  1234,
                  -5,
                  {{25, 66, "Time Left: 1234"}, {25, 2, "Security Level: -5 "}}},
             Case{"Booths!", 60, 10, {{24, 37, "Booths! "}}},
             Case{long_name.c_str(), 60, 10, {{24, 1, "<DDD"}}},
         }) {
        // OrbDoorName must have room for 81 bytes, the long name and its terminator.
        std::strcpy(OrbDoorName, c.door_name);
        OrbMinutesLeft = c.minutes_left;
        OrbSecurityLevel = c.security;
        DrawStatusLine();
        expect_texts(c.shown);
    }
}

TEST_F(StatusLineTest, HelpVariant) {
    help = 1;
    DrawStatusLine();
    expect_texts({{24, 2, "[F6] Take 5 Minutes "},
                  {24, 30, "[ALT]+[D] Drop To DOS "},
                  {24, 65, "[F9] Quit Door"},
                  {25, 2, "[F7] Give 5 Minutes "},
                  {25, 30, "[F10] Chat Mode "}});
    // "[F9] Quit Door" has 14 characters from column 65 and so ends in column 78. Nothing may
    // follow it.
    EXPECT_EQ(testing_support::screen_row_trimmed(24).size(), 78u);
    expect_status_colours();
}

TEST_F(StatusLineTest, SwitchedOffLeavesRowsAlone) {
    // Neither the letter nor the colour is one the status line uses, so a single cell drawn would
    // show.
    UIFill(24, 1, 25, 80, 'Z', 0x1F);
    statusline = 0;
    DrawStatusLine();
    EXPECT_EQ(screen_row(24), std::string(80, 'Z'));
    EXPECT_EQ(cell_attr(25, 80), 0x1F);
}

TEST_F(StatusLineTest, CursorStaysAndIsShown) {
    UICursorMove(5, 7);
    // The cursor is off beforehand, so finding it on afterwards is the work of the draw.
    UICursorOff();
    DrawStatusLine();
    EXPECT_EQ(UICursorRow(), 5);
    EXPECT_EQ(UICursorColumn(), 7);
    EXPECT_EQ(UIIsCursorOn(), 1);
}

// The line is drawn before every key; one left as it was must still come
// back wherever output overwrote it, and still show the cursor.
TEST_F(StatusLineTest, ADrawOverAnUnchangedLineRestoresItsCellsAndCursor) {
    DrawStatusLine();
    const std::string upper = screen_row(24), lower = screen_row(25);
    // One change hits a single character and the other blanks part of a row in another colour, so
    // both characters and attributes have to be restored.
    UIFillOne(24, 3, 'Z', 0x1F);
    UIFill(25, 70, 25, 80, ' ', 0x07);
    UICursorMove(9, 4);
    UICursorOff();
    DrawStatusLine();
    EXPECT_EQ(screen_row(24), upper);
    EXPECT_EQ(screen_row(25), lower);
    expect_status_colours();
    // This time no cell has changed, and the draw must still switch the cursor on.
    UICursorOff();
    DrawStatusLine();
    EXPECT_EQ(UICursorRow(), 9);
    EXPECT_EQ(UICursorColumn(), 4);
    EXPECT_EQ(UIIsCursorOn(), 1);
    // After draws that left the text as it was, a new value must still reach the screen.
    OrbMinutesLeft = 7;
    DrawStatusLine();
    expect_texts({{25, 66, "Time Left:   7"}});
}

} // namespace
} // namespace door_test
