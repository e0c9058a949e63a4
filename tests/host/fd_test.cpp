/*
 * Exercises descriptor ownership, whole-buffer writes and the text helpers on real pipes and
 * files. Ownership is judged from outside, by asking the kernel whether a descriptor number is
 * still open once its owner has moved, released or been assigned over. The text cases sit on the
 * edges of ASCII, of a fixed field and of what can be opened.
 */
#include "host/fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/text.h"

namespace {

bool is_open(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(Fd, ClosesOnEveryPathAndMovesOwnership) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    host::Fd write_end(ends[1]);
    {
        host::Fd read_end(ends[0]);
        host::Fd moved(std::move(read_end));
        EXPECT_FALSE(read_end);
        EXPECT_EQ(moved.get(), ends[0]);
    }
    EXPECT_FALSE(is_open(ends[0]));
    const int released = write_end.release();
    EXPECT_TRUE(is_open(released));
    host::Fd again;
    again.reset(released);
    again = host::Fd{};
    EXPECT_FALSE(is_open(released));
}

TEST(Fd, WriteAllDeliversEveryByteAndReportsAFailure) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    host::Fd read_end(ends[0]), write_end(ends[1]);
    EXPECT_TRUE(host::write_all(write_end.get(), "one line\n"));
    char got[16] = {};
    EXPECT_EQ(::read(read_end.get(), got, sizeof got), 9);
    EXPECT_STREQ(got, "one line\n");
    EXPECT_FALSE(host::write_all(-1, "x"));
    EXPECT_EQ(errno, EBADF);
}

TEST(Text, AsciiUpperChangesOnlyAsciiLetters) {
    EXPECT_EQ(host::ascii_upper('a'), 'A');
    EXPECT_EQ(host::ascii_upper('Z'), 'Z');
    // Bytes above ASCII stay as they are, and so does U+0161, whose low byte 0x61 is 'a':
    // narrowing it first would change it.
    EXPECT_EQ(host::ascii_upper(0x84), 0x84);
    EXPECT_EQ(host::ascii_upper(0x161), 0x161);
    EXPECT_EQ(host::ascii_upper("local\x84"), "LOCAL\x84");
    EXPECT_TRUE(host::equal_ignoring_ascii_case("Door.Sys", "DOOR.SYS"));
    EXPECT_FALSE(host::equal_ignoring_ascii_case("DOOR.SY", "DOOR.SYS"));
}

TEST(Text, CopyFieldCutsToTheField) {
    char field[4];
    // Four bytes hold three characters and the closing zero, so abcdef is cut to abc.
    host::copy_field(field, "abcdef");
    EXPECT_STREQ(field, "abc");
    host::copy_field(field, "x");
    EXPECT_STREQ(field, "x");
}

TEST(Text, OpenStreamGivesNoStreamForADirectory) {
    EXPECT_EQ(host::open_stream(".", "r"), nullptr);
    EXPECT_EQ(host::open_stream("no such file here", "r"), nullptr);
    const std::string self = std::filesystem::path(__FILE__).string();
    EXPECT_NE(host::open_stream(self.c_str(), "r"), nullptr);
}

} // namespace
