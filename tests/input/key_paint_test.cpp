// When the key wait paints the sysop's screen: never while a key that has
// come is not yet echoed, at most once a frame while keys come back to
// back, and a moment after they stop.
#include <algorithm>
#include <string>
#include <vector>

#include "support/door_fixture.h"

namespace door_test {
namespace {

// Notes the time of every paint and what the caller had been sent by then.
class PaintClock final : public host::HeadlessConsole {
  public:
    explicit PaintClock(const FakeDriver& driver) : driver_(driver) {}
    bool key_ready() override { return keys.ready(none_); }
    int read_key() override { return keys.take(none_); }
    void present(host::ScreenCells cells, host::Cursor) override {
        at.push_back(host::clock().since_start());
        sent.push_back(driver_.line ? driver_.line->sent : "");
        row_1.assign(cells.begin(), cells.begin() + 20);
        shown.emplace_back();
        for (std::size_t i = 0; i < 8; i += 2) shown.back().push_back(static_cast<char>(cells[i]));
    }
    std::vector<host::Millis> at;
    std::vector<std::string> sent;
    std::vector<std::uint8_t> row_1; // the first ten cells of the last paint
    std::vector<std::string> shown;  // the first four characters of each paint
    ScriptedKeys keys;               // the sysop's

  private:
    const FakeDriver& driver_;
    std::string none_;
};

class KeyPaint : public DoorSession {
  protected:
    void SetUp() override {
        DoorSession::SetUp();
        host::set_console(&paints);
        statusline = 0;
    }
    // Types text into an OrbGets, the keys the given time apart from 1 s on,
    // then Enter a second after the last.
    void type(const std::string& text, host::Millis apart) {
        FakeLine& line = call_in();
        host::Millis when = 1000ms;
        for (const char key : text) {
            line.keys.push({key, when});
            when += apart;
        }
        line.keys.push({'\r', when + 1000ms});
        char buffer[400];
        OrbGets(buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer), text);
    }
    // Every paint found the caller sent the echo of every key come by then.
    void expect_no_key_waiting_for_its_echo(const std::string& text, host::Millis apart) {
        for (std::size_t i = 0; i < paints.at.size(); ++i) {
            const host::Millis since_first = paints.at[i] - 1000ms;
            const std::size_t come =
                since_first < 0ms
                    ? 0
                    : std::min(text.size(), static_cast<std::size_t>(since_first / apart) + 1);
            EXPECT_EQ(paints.sent[i], text.substr(0, come)) << "paint at " << paints.at[i].count();
        }
    }

    PaintClock paints{driver};

    // The next_arrival of the fixture looks at its own console's keys.
    std::optional<host::Millis> next_arrival() override {
        return earliest(DoorSession::next_arrival(), paints.keys.next_at());
    }
};

TEST_F(KeyPaint, KeysBackToBackArePaintedOnceTheyStop) {
    type("abcd", 1ms);
    expect_no_key_waiting_for_its_echo("abcd", 1ms);
    // At the prompt; after the first key, which finds the screen a frame
    // old; a quiet moment after the last.
    const std::vector<host::Millis> expected{0ms, 1000ms, 1013ms};
    EXPECT_EQ(paints.at, expected);
    EXPECT_EQ(std::string(paints.row_1.begin(), paints.row_1.end()), "a\x07"
                                                                     "b\x07"
                                                                     "c\x07"
                                                                     "d\x07"
                                                                     " \x07"
                                                                     " \x07"
                                                                     " \x07"
                                                                     " \x07"
                                                                     " \x07"
                                                                     " \x07");
}

TEST_F(KeyPaint, AStreamOfKeysIsPaintedAtABoundedRate) {
    const std::string text(300, 'x');
    type(text, 1ms);
    expect_no_key_waiting_for_its_echo(text, 1ms);
    for (std::size_t i = 2; i < paints.at.size(); ++i) {
        EXPECT_GE(paints.at[i] - paints.at[i - 1], 10ms);
        EXPECT_LE(paints.at[i] - paints.at[i - 1], 51ms);
    }
    EXPECT_GE(paints.at.size(), 300u / 51);
    EXPECT_LE(paints.at.size(), 300u / 40 + 3);
}

// In a local session the sysop's screen is the only echo: every key is
// painted before the door waits for the next.
TEST_F(KeyPaint, ALocalSessionPaintsEveryKey) {
    for (int i = 0; i < 4; ++i) paints.keys.push({'a' + i, 1000ms + i * 1ms});
    paints.keys.push({'\r', 2000ms});
    char buffer[20];
    OrbGets(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "abcd");
    const std::string typed = "abcd";
    for (std::size_t i = 0; i < typed.size(); ++i) {
        bool echo_shown = false;
        for (std::size_t p = 0; p < paints.at.size(); ++p)
            echo_shown |= paints.at[p] == 1000ms + static_cast<int>(i) * 1ms &&
                          paints.shown[p].starts_with(typed.substr(0, i + 1));
        EXPECT_TRUE(echo_shown) << "the echo of key " << i << " not shown at once";
    }
}

} // namespace
} // namespace door_test
