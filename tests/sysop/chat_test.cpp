// F10's chat: the split screen with ANSI, the running text without.
#include <csignal>
#include <map>

#include "door/console/chat.h"
#include "door/session/wait.h"
#include "support/screen_text.h"
#include "sysop_fixture.h"

namespace sysop_test {
namespace {

// Checks the chat from both ends: the exact bytes the caller's fake line receives and what the
// sysop's own screen shows. Most tests queue F10, typed text, Escape and a final q, then let
// OrbGetch run the chat from inside its wait. The expected bytes are assembled from three pieces:
// set-up, typed part and ending. The split tests use the default colour mode, while the plain ones
// set OrbAnsiColor to 0 before the chat starts. Lost-caller tests call ChatMode directly, because
// there the program ends instead of returning to the wait.
const std::string divider = std::string(32, '\xCD') + "[ Chat Mode ]" + std::string(35, '\xCD');

// colour: the one in force before the chat, given back after the clear
// unless it is light grey.
std::string split_set_up(const std::string& colour = "") {
    // The caller gets a full row of 80 bars first, then the caption written over it from column
    // 33. On screen this comes to the same as divider: 32 bars, 13 caption characters and 35 bars
    // make 80. The cursor ends in the sysop's window at (1, 1), in white.
    return cleared + colour + at(11, 1) + yellow + std::string(80, '\xCD') + at(11, 33) + "[" +
           green + " Chat Mode " + yellow + "]" + at(1, 1) + white;
}

class ChatTest : public SysopSession {
  protected:
    void SetUp() override {
        SysopSession::SetUp();
        line = &call_in();
    }

    // F10 inside the application's wait, the given keys, then the sysop's
    // Escape at two seconds; the wait must then go on to the next key.
    void run_chat(const std::string& sysop_text, const std::string& caller_text) {
        // The sent bytes are cleared after the screen is drawn, so the comparisons begin with the
        // chat's own output.
        draw_door_screen();
        line->sent.clear();
        key(F10);
        keys(sysop_text);
        // The cast keeps code page 437 bytes above 127 from turning negative where char is signed.
        for (const char c : caller_text) line->keys.push({static_cast<unsigned char>(c)});
        key(Escape, 2s);
        key('q', 2s);
        // Getting q back shows that the chat took its own keys and left the next one to the
        // application.
        EXPECT_EQ(OrbGetch(), 'q');
        EXPECT_EQ(chat, 0);
    }

    door_test::FakeLine* line = nullptr;
};

using SplitChatTest = ChatTest;

std::string split_ending() {
    // The repaint is followed by the colour, a blank with a backspace, and the cursor move back to
    // (3, 5).
    return grey + cleared + door_screen_repaint() + grey + " \b" + at(3, 5);
}

TEST_F(SplitChatTest, EachSideTypesInItsOwnWindowAndColour) {
    run_chat("abc", "xy");

    // The colour and cursor position go out only when the typing side changes. The caller's text
    // switches to cyan at (12, 1), and the sysop's Escape switches back to white at (1, 4), just
    // after "abc", before the chat ends.
    EXPECT_EQ(line->sent,
              split_set_up() + "abc" + cyan + at(12, 1) + "xy" + white + at(1, 4) + split_ending());
    EXPECT_EQ(sysop.row_at_escape(11), divider);
    // Colours are compared as text-mode attributes. The caption's bracket in column 33 is followed
    // by 11 green cells, columns 34 to 44, so column 45 is yellow again.
    EXPECT_EQ(sysop.cell(11, 1, 1), 0x0E);
    EXPECT_EQ(sysop.cell(11, 34, 1), 0x0A);
    EXPECT_EQ(sysop.cell(11, 45, 1), 0x0E);
    EXPECT_EQ(sysop.row_at_escape(1), "abc");
    EXPECT_EQ(sysop.cell(1, 1, 1), 0x0F);
    EXPECT_EQ(sysop.row_at_escape(12), "xy");
    EXPECT_EQ(sysop.cell(12, 1, 1), 0x0B);
    expect_door_screen_back();
    EXPECT_EQ(UIFore, 7);
    EXPECT_EQ(UIBack, 0);
}

struct TypingCase {
    const char* name;
    std::string sysop_text;
    std::string caller_text;
    std::string typed;               // what the caller receives between the set-up and the ending
    std::map<int, std::string> rows; // rows 1-23 other than these are empty, 11 the divider
};
void PrintTo(const TypingCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitTypingTest : public ChatTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(SplitTypingTest, ShowsTheKeysInTheWindow) {
    const TypingCase& c = GetParam();
    run_chat(c.sysop_text, c.caller_text);

    EXPECT_EQ(line->sent, split_set_up() + c.typed + split_ending());
    // Checking the unlisted rows too catches text that strays into the other window or over the
    // divider.
    for (int row = 1; row <= 23; ++row) {
        SCOPED_TRACE(row);
        const auto listed = c.rows.find(row);
        const std::string expected = listed != c.rows.end() ? listed->second
                                     : row == 11            ? divider
                                                            : "";
        EXPECT_EQ(sysop.row_at_escape(row), expected);
    }
}

const std::string a75(75, 'a'), a78(78, 'a'), a79(79, 'a'), x79(79, 'x');
// Steps back, blanks the cell and steps back again, which is how one character is erased on the
// caller's screen.
const std::string rub = "\b \b";

// Lines "1" to "10" on one side, one more Enter and a "z".
std::string ten_lines() {
    std::string text;
    for (int i = 1; i <= 10; ++i) text += std::to_string(i) + "\r";
    return text + "z";
}
// What the caller receives for ten_lines in the window starting at top.
std::string ten_lines_sent(int top, const char* colour) {
    std::string sent;
    // The tenth line has no cursor move after it: its Enter falls on the window's last row and
    // starts the scroll instead.
    for (int i = 1; i <= 10; ++i) sent += std::to_string(i) + (i < 10 ? at(top + i, 1) : "");
    // Each of the window's ten rows is cleared to its end, then the kept lines are written from
    // the top again.
    sent += at(top, 1) + times(10, "\x1B[K\n\r") + at(top, 1) + colour;
    for (int i = 7; i <= 10; ++i) {
        const std::string number = std::to_string(i);
        sent += number + std::string(80 - number.size(), ' ');
    }
    return sent + at(top + 4, 1) + "z";
}

// A window row holds 79 characters. In the first case 75 letters, a space and "bcd" fill it, so
// the "e" moves the word: four rubs take away "bcd" and the space, and "bcde" is written on row 2.
// A space that would end the row or follow a full one is not sent at all.
INSTANTIATE_TEST_SUITE_P(
    Keys, SplitTypingTest,
    ::testing::Values(
        TypingCase{"PartialWordMovesToNextRow",
                   a75 + " bcde",
                   "",
                   a75 + " bcd" + times(4, rub) + at(2, 1) + "bcde",
                   {{1, a75}, {2, "bcde"}}},
        TypingCase{"RowWithoutSpaceBreaksAfter79",
                   a79 + "b",
                   "",
                   a79 + "\n\r" + at(2, 1) + "b",
                   {{1, a79}, {2, "b"}}},
        TypingCase{"SpaceInColumn79StartsNextRowUnseen",
                   a78 + " b",
                   "",
                   a78 + at(2, 1) + "b",
                   {{1, a78}, {2, "b"}}},
        TypingCase{"SpaceAfterFullRowStartsNextRowUnseen",
                   a79 + " b",
                   "",
                   a79 + at(2, 1) + "b",
                   {{1, a79}, {2, "b"}}},
        TypingCase{"EnterStartsNextRow", "ab\rc", "", "ab" + at(2, 1) + "c", {{1, "ab"}, {2, "c"}}},
        TypingCase{
            "BackspaceStopsAtColumnOne", "ab\b\b\bc", "", "ab" + rub + rub + "c", {{1, "c"}}},
        TypingCase{"CtrlLIgnoredFromBothSides",
                   "a\fb",
                   "x\fy",
                   "ab" + std::string(cyan) + at(12, 1) + "xy" + white + at(1, 3),
                   {{1, "ab"}, {12, "xy"}}},
        TypingCase{"CallerRowWrapsToo",
                   "",
                   x79 + "y",
                   cyan + at(12, 1) + x79 + "\n\r" + at(13, 1) + "y" + white + at(1, 1),
                   {{12, x79}, {13, "y"}}},
        TypingCase{"SysopWindowScrollKeepsLastFourRows",
                   ten_lines(),
                   "",
                   ten_lines_sent(1, white),
                   {{1, "7"}, {2, "8"}, {3, "9"}, {4, "10"}, {5, "z"}}},
        TypingCase{"CallerWindowScrollKeepsLastFourRows",
                   "",
                   ten_lines(),
                   cyan + at(12, 1) + ten_lines_sent(12, cyan) + white + at(1, 1),
                   {{12, "7"}, {13, "8"}, {14, "9"}, {15, "10"}, {16, "z"}}}),
    door_test::CaseName());

// Only the sysop's Escape ends the chat. The caller's goes out as a plain byte and takes a cell in
// the lower window.
TEST_F(SplitChatTest, CallerEscapeIsTypedAndTheChatGoesOn) {
    draw_door_screen();
    line->sent.clear();
    key(F10);
    line->keys.push({Escape});
    key('t', 500ms); // after the caller's lone Escape has waited for more
    key(Escape, 2s);
    key('q', 2s);
    EXPECT_EQ(OrbGetch(), 'q');

    EXPECT_EQ(line->sent,
              split_set_up() + cyan + at(12, 1) + "\x1B" + white + at(1, 1) + "t" + split_ending());
    EXPECT_EQ(sysop.cell(12, 1), Escape);
    EXPECT_EQ(sysop.row_at_escape(1), "t");
}

// The "x" is the caller's key, yet it shows in white on row 1: after a function key the next key
// counts as the sysop's, whichever side it comes from.
TEST_F(SplitChatTest, KeyAfterSysopFunctionGoesToSysopWindow) {
    draw_door_screen();
    key(F10);
    key(F7);
    line->keys.push({'x'});
    key(Escape, 2s);
    key('q', 2s);
    EXPECT_EQ(OrbGetch(), 'q');

    EXPECT_EQ(OrbMinutesLeft, 65);
    EXPECT_EQ(sysop.row_at_escape(1), "x");
    EXPECT_EQ(sysop.cell(1, 1, 1), 0x0F);
    EXPECT_EQ(sysop.row_at_escape(12), "");
}

TEST_F(SplitChatTest, CallerGoneEndsTheProgram) {
    struct Case {
        const char* name;
        bool hang_up_signal;
        host::Millis ends_after;
    };
    // The order matters: the first chat ends the program without restoring the colour, so the
    // second one starts with white in force and its expected set-up includes it.
    for (Case c : {Case{"hang-up signal, at once", true, 0ms},
                   Case{"carrier lost, without a key from either side", false, 100ms}}) {
        SCOPED_TRACE(c.name);
        draw_door_screen();
        line->sent.clear();
        const host::Millis start = clock.since_start();
        if (c.hang_up_signal) {
            door::install_signal_handlers();
            std::raise(SIGHUP);
        } else {
            line->drop_carrier_at = start + 100ms;
        }

        EXPECT_EQ(exit_code([] { ChatMode(); }), 0);
        // A hang-up signal also reads as no carrier: only the colours go out.
        if (!c.hang_up_signal) {
            EXPECT_EQ(line->sent, split_set_up(white)) << "white, as the chat before left it";
        }
        EXPECT_GE(clock.since_start() - start, c.ends_after);
        EXPECT_LT(clock.since_start() - start, c.ends_after + 100ms);
        // Without this the hang-up from the first case would still be set when the second begins.
        host::clear_hangup_for_tests();
    }
}

using PlainChatTest = ChatTest;

// One line feed before the text and one after it take the cursor from row 3 to row 5, where the
// rows of the plain cases begin.
const std::string plain_entered = "\n\rChat mode entered..........\n\r";
const std::string plain_ended = "\n\rChat mode ended..........\n\r";

class PlainTypingTest : public ChatTest, public ::testing::WithParamInterface<TypingCase> {};

// After the entering text the cursor stands at (5, 1).
TEST_P(PlainTypingTest, RunningTextWithWordWrap) {
    const TypingCase& c = GetParam();
    OrbAnsiColor = 0;
    run_chat(c.sysop_text, c.caller_text);

    const std::string& sent = line->sent;
    ASSERT_EQ(sent.substr(0, plain_entered.size()), plain_entered);
    // What lies between the entering and ending texts is the typed part. The assertion on the next
    // line stops the test before a missing ending text could give a wrong length.
    const std::size_t end = sent.find(plain_ended);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(sent.substr(plain_entered.size(), end - plain_entered.size()), c.typed);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(sysop.row_at_escape(row), text) << row;
}

const std::string a70(70, 'a'), b8(8, 'b');

// Unlike the split window, a word that moves leaves its space in place: after 75 letters and "
// bcd" only three rubs go out, then a blank and a new line. With no space to break at, column 80
// is used too, so 79 letters and "bc" put the "b" on row 5 and the "c" on row 6.
INSTANTIATE_TEST_SUITE_P(
    Keys, PlainTypingTest,
    ::testing::Values(
        TypingCase{"EnterIsTwoLineFeeds", "a\rb", "", "a\n\r\n\rb", {{5, "a"}, {6, ""}, {7, "b"}}},
        TypingCase{"BackspaceAndSpace", "ab \b\bc", "", "ab " + rub + rub + "c", {{5, "ac"}}},
        TypingCase{"CtrlLIsPrintedAndClears", "a\fb", "", "a\fb", {{1, "b"}, {5, ""}}},
        TypingCase{"CallerEscapeIsPrinted", "", "\x1Bx", "\x1Bx", {{5, "\x1Bx"}}},
        TypingCase{"CallerKeysAreTheSame",
                   "",
                   "a\rb\b c",
                   "a\n\r\n\rb" + rub + " c",
                   {{5, "a"}, {7, " c"}}},
        TypingCase{"PartialWordMovesToNextRow",
                   a70 + " " + b8 + "c",
                   "",
                   a70 + " " + b8 + times(8, rub) + " \n\r" + b8 + "c",
                   {{5, a70}, {6, b8 + "c"}}},
        TypingCase{"CallerWordMovesToo",
                   "",
                   a75 + " bcde",
                   a75 + " bcd" + times(3, rub) + " \n\r" + "bcde",
                   {{5, a75}, {6, "bcde"}}},
        TypingCase{
            "RowWithoutSpaceSimplyWraps", a79 + "bc", "", a79 + "bc", {{5, a79 + "b"}, {6, "c"}}},
        TypingCase{"SpaceInColumnOneIsNoBreak",
                   " " + a78 + "b",
                   "",
                   " " + a78 + "b",
                   {{5, " " + a78 + "b"}}}),
    door_test::CaseName());

TEST_F(PlainChatTest, EndingRepaintsTextUpToTheCursor) {
    struct Case {
        const char* name;
        int row, column;   // the cursor when F10 was pressed
        std::size_t cells; // cells repainted
        int end_row, end_column;
    };
    // Cursor (3, 5) gives two full rows and 5 cells, 165 in all; the cursor is then in column 6
    // and the closing rub brings it back to 5. From (23, 80) only 78 cells of row 23 are sent, so
    // it ends in column 78.
    for (Case c : {Case{"cursor inside the text", 3, 5, 2 * 80 + 5, 3, 5},
                   Case{"cursor in the cells row 23 leaves out", 23, 80, 22 * 80 + 78, 23, 78}}) {
        SCOPED_TRACE(c.name);
        OrbAnsiColor = 0;
        draw_door_screen();
        UICursorMove(c.row, c.column);
        line->sent.clear();
        const int sleeps = clock.sleeps;
        const host::Millis start = clock.since_start();
        key(F10);
        key(Escape);
        key('q');
        EXPECT_EQ(OrbGetch(), 'q');

        const std::string repaint = "\f\r" + ("Hello" + std::string(c.cells - 5, ' ')) + rub;
        EXPECT_EQ(line->sent, plain_entered + plain_ended + repaint);
        // The keys carry no delay of their own, so the second that passes comes from the chat's
        // single pause.
        EXPECT_EQ(clock.sleeps - sleeps, 1);
        EXPECT_GE(clock.since_start() - start, 1000ms);
        EXPECT_EQ(testing_support::screen_row_trimmed(1), "Hello");
        EXPECT_EQ(testing_support::screen_row_trimmed(4), "");
        EXPECT_EQ(UICursorRow(), c.end_row);
        EXPECT_EQ(UICursorColumn(), c.end_column);
        EXPECT_EQ(chat, 0);
    }
}

TEST_F(PlainChatTest, LostCarrierEndsTheProgramAtOnce) {
    OrbAnsiColor = 0;
    line->drop_carrier_at = 100ms;
    EXPECT_EQ(exit_code([] { ChatMode(); }), 0);
    // The ending text is missing here, since the program exits from within the chat.
    EXPECT_EQ(line->sent, plain_entered);
    EXPECT_LT(clock.since_start(), 200ms);
}

} // namespace
} // namespace sysop_test
