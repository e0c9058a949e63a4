/*
 * Checks text-mode line reading, number parsing and file lookup against tables of input. Bytes are
 * written to a temporary stream, which is rewound and read with ReadLine until it returns null, so
 * split lines, dropped carriage returns, Ctrl-Z and cut lines all show in the resulting list. What
 * the buffer cannot carry is taken from door::last_line_facts right after the ReadLine call it
 * describes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "door/session/line_reader.h"
#include "support/scratch.h"

namespace {

using namespace std::string_literals;

// Every line ReadLine gives for the bytes, until it gives none.
std::vector<std::string> lines_of(const std::string& bytes, int size = 256) {
    FilePtr file(std::tmpfile());
    std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    // A stream open for both needs a reposition between writing and reading.
    std::rewind(file.get());
    std::vector<std::string> lines;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    // A ReadLine that never reports the end gives 50 lines and a failed comparison instead of a
    // hang.
    for (int guard = 0; guard < 50; ++guard) {
        if (!ReadLine(file.get(), buffer.data(), size)) break;
        lines.emplace_back(buffer.data());
    }
    return lines;
}

struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    // Size given to ReadLine, the ending NUL included: 4 keeps "abc" of "abcdefg", and 256 keeps
    // 255 characters.
    int size = 256;
};

TEST(ReadLine, ReadsTextModeLines) {
    // The most that a 256-byte buffer holds. The line feed behind it must still be consumed, or it
    // would come back as an extra empty line.
    const std::string x255(255, 'x');
    const LineCase cases[] = {
        {"line feeds", "GAP\n/bbs\n", {"GAP", "/bbs"}},
        {"CR LF gives the same lines", "GAP\r\n/bbs\r\n", {"GAP", "/bbs"}},
        {"every CR is dropped", "a\rb\r\r\n", {"ab"}},
        {"last line without line feed", "a\nb", {"a", "b"}},
        {"empty lines stay", "a\n\n\nb\n", {"a", "", "", "b"}},
        {"empty file", "", {}},
        {"Ctrl-Z ends the file",
         "a\nb\x1A"
         "c\nd\n",
         {"a", "b"}},
        {"Ctrl-Z at a line start", "a\n\x1A\nb\n", {"a"}},
        {"long line's excess is dropped, not read as the next line",
         std::string(300, 'y') + "\nz\n",
         {std::string(255, 'y'), "z"}},
        {"line that fills the buffer is one line", x255 + "\r\nnext\n", {x255, "next"}},
        {"small buffer keeps the start", "abcdefg\nh\n", {"abc", "h"}, 4},
        {"exact fit in a small buffer", "abc\nd\n", {"abc", "d"}, 4},
        {"cut line ended by Ctrl-Z", "abcdefg\x1A\nh\n", {"abc"}, 4},
        {"cut last line without line feed", "abcdefg", {"abc"}, 4},
        {"one-byte buffer gives empty lines", "ab\n\nc", {"", "", ""}, 1},
    };
    // A one-byte buffer has room for the NUL alone, so "ab\n\nc" still counts as three lines, all
    // of them empty.
    for (const LineCase& c : cases) EXPECT_EQ(lines_of(c.bytes, c.size), c.lines) << c.name;
}

// What the buffer cannot show: the line's whole length, a NUL, a lone CR.
TEST(ReadLine, TellsWhatTheBufferCannot) {
    const struct {
        const char* name;
        std::string bytes;
        // In the order length, cut, nul, lone_cr. The length goes on past the buffer and counts a
        // NUL but no dropped CR: the NUL case is 4 + 252 + 13 = 269, and "WITH\rDRAW=YES" is 12.
        door::LineFacts facts; // of the first line
    } cases[] = {
        {"plain", "abc\r\nd\n", {3, false, false, false}},
        {"cut", std::string(1025, 'C') + "\n32000\n", {1025, true, false, false}},
        {"NUL", "; c\0"s + std::string(252, 'x') + "SYSOP_LEVEL=0\n", {269, true, true, false}},
        {"lone CR", "WITH\rDRAW=YES\n", {12, false, false, true}},
        {"CRs before the line feed", "ab\r\r\n", {2, false, false, false}},
        {"CR at the end of the file", "ab\r", {2, false, false, false}},
        {"CR before Ctrl-Z", "ab\r\x1A", {2, false, false, false}},
    };
    for (const auto& c : cases) {
        FilePtr file(std::tmpfile());
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), file.get());
        std::rewind(file.get());
        char buffer[256];
        ASSERT_NE(ReadLine(file.get(), buffer, sizeof buffer), nullptr) << c.name;
        const door::LineFacts& facts = door::last_line_facts();
        EXPECT_EQ(facts.length, c.facts.length) << c.name;
        EXPECT_EQ(facts.cut, c.facts.cut) << c.name;
        EXPECT_EQ(facts.nul, c.facts.nul) << c.name;
        // A CR is lone when more text of the same line follows it; one before a line feed, Ctrl-Z
        // or the end of the file is not.
        EXPECT_EQ(facts.lone_cr, c.facts.lone_cr) << c.name;
    }
}

TEST(ReadLine, GivesNoLineOnceTheEndIsReached) {
    FilePtr file(std::tmpfile());
    std::fputs("only\x1Arest\n", file.get());
    std::rewind(file.get());
    char buffer[16];
    ASSERT_NE(ReadLine(file.get(), buffer, sizeof buffer), nullptr);
    // The bytes after Ctrl-Z are never given, and asking again does not resume behind it. A null
    // stream gives no line either.
    EXPECT_EQ(ReadLine(file.get(), buffer, sizeof buffer), nullptr);
    EXPECT_EQ(ReadLine(file.get(), buffer, sizeof buffer), nullptr);
    EXPECT_EQ(ReadLine(nullptr, buffer, sizeof buffer), nullptr);
}

// Leading white space and one sign are accepted, then digits up to the first other character;
// without a digit the result is 0. 4294967297 is 2^32 + 1, so 1 is left in 32 bits, and 2147483648
// is 2^31, the bit pattern of INT32_MIN.
TEST(DoorNumber, FollowsTheNumberRule) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"38400", 38400},
        {" \t\r\n\v\f-17x", -17},
        {"+5", 5},
        {"2400 BAUD,N,8,1", 2400},
        {"", 0},
        {"COM1", 0},
        {"- 5", 0},
        {"--5", 0},
        {"007", 7},
        {"4294967297", 1}, // wraps like a 32-bit long
        {"2147483648", INT32_MIN},
        {"-2147483648", INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(door_number(c.text), c.value) << '"' << c.text << '"';
}

TEST(FileExists, AnswersForFilesAndDirectories) {
    testing_support::ScratchDirectory dir;
    // The file is empty, so presence alone counts. The door.sys case expects a file system that
    // tells letter case apart.
    dir.write("DOOR.SYS", "");
    EXPECT_EQ(FileExists((dir / "DOOR.SYS").c_str()), 1);
    EXPECT_EQ(FileExists(dir.path().c_str()), 1);
    EXPECT_EQ(FileExists((dir / "door.sys").c_str()), 0);
    EXPECT_EQ(FileExists((dir / "none/DOOR.SYS").c_str()), 0);
}

} // namespace
