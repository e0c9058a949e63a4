// Paged display of text and ANSI files, in both variants.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/door_fixture.h"
#include "support/scratch.h"

namespace door_test {
namespace {

const std::string prompt = "<N>onstop or <ENTER> for more? ";
// The prompt is 31 characters long and is wiped by exactly as many spaces between two carriage
// returns; the one with <S>top is 39. A change to either text must change its count.
const std::string blank = "\r" + std::string(31, ' ') + "\r";
const std::string stop_prompt = "<S>top, <N>onstop or <ENTER> for more? ";
const std::string stop_blank = "\r" + std::string(39, ' ') + "\r";

// Lines first to last of a numbered text, as stored and as the caller gets them.
std::string stored(int first, int last, const char* line_end = "\n") {
    std::string text;
    for (int n = first; n <= last; ++n) text += "line " + std::to_string(n) + line_end;
    return text;
}
std::string received(int first, int last) {
    // The caller gets line feed before carriage return, the reverse of the usual order.
    return stored(first, last, "\n\r");
}

class FileDisplayTest : public DoorSession {
  protected:
    void SetUp() override {
        DoorSession::SetUp();
        // The base class must be set up first, since call_in() works on the session it prepares.
        line = &call_in();
    }

    std::string file(const std::string& content) {
        // Each call overwrites the same file, so a test can have only one content at a time.
        dir.write("screen.txt", content);
        return dir / "screen.txt";
    }
    // The caller answers each prompt once it has seen it; at says when.
    void answer(const std::string& seen, int key, host::Millis at = 0ms) {
        // An empty seen makes the key available without waiting for any output.
        line->keys.push({key, at, seen});
    }

    testing_support::ScratchDirectory dir;
    FakeLine* line = nullptr;
};

struct PagedCase {
    const char* name;
    std::string content;
    std::vector<std::vector<int>> answers; // the keys typed at each prompt
    std::string received;
};
void PrintTo(const PagedCase& c, std::ostream* os) {
    *os << c.name;
}

class PagedDisplayTest : public FileDisplayTest, public ::testing::WithParamInterface<PagedCase> {};

TEST_P(PagedDisplayTest, PausesEveryTwentyTwoLines) {
    const PagedCase& c = GetParam();
    for (const std::vector<int>& keys : c.answers)
        for (std::size_t i = 0; i < keys.size(); ++i) // typed, one read each
            answer(i == 0 ? prompt : "", keys[i], host::Millis(i));
    // The temporary path string lives until the end of the whole statement, so the pointer stays
    // valid during the call.
    OrbDisplayFile(file(c.content).c_str());
    EXPECT_EQ(line->sent, c.received);
    // Every key must have been read, so a prompt that never came would show here as well.
    EXPECT_TRUE(line->keys.empty());
}

// A page is 22 lines, and the prompt comes even when the file ends right there. With 45 lines
// there are two prompts, after 22 and 44. After N the count no longer stops the output, so 70
// lines have only one. The plain variant has no stop key, so s is passed over like x.
INSTANTIATE_TEST_SUITE_P(
    Files, PagedDisplayTest,
    ::testing::Values(PagedCase{"ExactlyOnePagePromptsOnceAtTheEnd",
                                stored(1, 22),
                                {{13}},
                                received(1, 22) + prompt + blank},
                      PagedCase{"CarriageReturnsDropped", "a\r\nb\r\n", {}, "a\n\rb\n\r"},
                      PagedCase{"CtrlZEndsTheFile",
                                "ab\x1A"
                                "cd\n",
                                {},
                                "ab"},
                      PagedCase{"EnterShowsNextPage",
                                stored(1, 45),
                                {{13}, {13}},
                                received(1, 22) + prompt + blank + received(23, 44) + prompt +
                                    blank + received(45, 45)},
                      PagedCase{"NonstopShowsTheRest",
                                stored(1, 70),
                                {{'N'}},
                                received(1, 22) + prompt + blank + received(23, 70)},
                      PagedCase{"LowerCaseNonstop",
                                stored(1, 50),
                                {{'n'}},
                                received(1, 22) + prompt + blank + received(23, 50)},
                      PagedCase{"OtherKeysIgnoredAtPrompt",
                                stored(1, 23),
                                {{'x', 's', ' ', 'q', 13}},
                                received(1, 22) + prompt + blank + received(23, 23)}),
    CaseName());

TEST_F(FileDisplayTest, MissingFileShowsNothing) {
    // Ready from the start and still there at the end, which shows that no prompt was waiting for
    // it.
    answer("", 'k');
    OrbDisplayFile((dir / "absent.txt").c_str());
    OrbDisplayBreakableFile((dir / "absent.txt").c_str());
    OrbDisplayFile(dir.path().c_str()); // a directory reads as an empty file
    EXPECT_EQ(line->sent, "");
    EXPECT_FALSE(line->keys.empty());
}

TEST_F(FileDisplayTest, BreakableStopsAtPromptOnS) {
    for (int key : {'S', 's'}) {
        SCOPED_TRACE(key);
        line->sent.clear();
        // Both halves are emptied for the second key, or output and answers of the first round
        // would mix with it.
        line->keys = {};
        answer(stop_prompt, 13);
        answer(stop_prompt, key);
        OrbDisplayBreakableFile(file(stored(1, 60)).c_str());
        // The prompt is wiped even when the answer stops the display.
        EXPECT_EQ(line->sent, received(1, 22) + stop_prompt + stop_blank + received(23, 44) +
                                  stop_prompt + stop_blank);
    }
}

TEST_F(FileDisplayTest, BreakableNonstopShowsTheRest) {
    answer(stop_prompt, 'n');
    OrbDisplayBreakableFile(file(stored(1, 50)).c_str());
    EXPECT_EQ(line->sent, received(1, 22) + stop_prompt + stop_blank + received(23, 50));
}

TEST_F(FileDisplayTest, SpaceBarStopsWithLineFeedAndGrey) {
    // Colours other than the final grey on black, so that the reset can be seen.
    OrbSetColor(14, 1);
    // Drops the colour sequence just sent, which is not part of the display under test.
    line->sent.clear();
    answer("line 3", ' ');
    OrbDisplayBreakableFile(file(stored(1, 10)).c_str());

    char grey[16];
    EXPECT_EQ(line->sent, received(1, 2) + "line 3" + "\n\r" + ibmtoansi(7, grey));
    EXPECT_EQ(OrbGetForeground(), 7);
    EXPECT_EQ(OrbGetBackground(), 0);
}

TEST_F(FileDisplayTest, OtherKeyDuringBreakableOutputIsLost) {
    // The breakable variant reads the keyboard while it writes, so a key other than the space bar
    // is used up without effect.
    answer("line 2", 'x');
    OrbDisplayBreakableFile(file(stored(1, 5)).c_str());
    EXPECT_EQ(line->sent, received(1, 5));
    EXPECT_TRUE(line->keys.empty());
}

TEST_F(FileDisplayTest, PlainDisplayLeavesKeysTypedDuringOutput) {
    // The plain variant looks at the keyboard only at a prompt. Five lines never reach one, so
    // even a space stays for the door's next read.
    answer("line 2", ' ');
    OrbDisplayFile(file(stored(1, 5)).c_str());
    EXPECT_EQ(line->sent, received(1, 5));
    EXPECT_FALSE(line->keys.empty());
}

} // namespace
} // namespace door_test
