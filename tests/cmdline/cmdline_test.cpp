// The command line: options taken out wherever they stand, the rest left
// for the configuration file and LOCAL or the IRQ number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/session/cmdline.h"
#include "dropfiles/dropfile_test.h"

namespace {

using door::ChannelOption;

// The caller's strings, as the entry point's vector holds them.
struct Argv {
    // The strings are in their final place before any pointer is taken. A short string keeps its
    // text inside the object, so growing the vector afterwards would leave the pointers dangling.
    // For the same reason a copy of an Argv would still point into the original's strings. The
    // null at the end gives the layout main receives.
    explicit Argv(std::vector<std::string> words) : strings(std::move(words)) {
        for (std::string& s : strings) pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    // The size comes from strings, not pointers, so the closing null stays outside the span: four
    // words give a span of four over five pointers.
    std::span<char* const> span() const { return {pointers.data(), strings.size()}; }
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

// The defaults describe a command line with no options at all, so a case names only the fields it
// changes. Designated initializers must follow the order of declaration here. A case that sets
// positional replaces the whole list and has to repeat the program's name.
struct Expected {
    ChannelOption channel = ChannelOption::none;
    int socket_fd = -1;
    std::string serial_device{};
    bool no_telnet = false;
    std::string dropfile{};
    bool help = false, version = false;
    int node = 0;
    std::vector<std::string> positional{"pollwick"};
    std::string error{};
};

// Each case goes through parse_command_line on its own Argv. For example, door.cfg --socket 7
// LOCAL must give channel socket, descriptor 7 and an argc of 3, with both option words gone and
// the rest in their old order.
TEST(CommandLine, Parse) {
    // The space after \xFE matters: a hex escape takes every hex digit that follows, so an E
    // directly behind it would be swallowed. The text is shared by the cases that give a second
    // channel option, including --stdio given twice.
    const std::string many_channels = "\xFE ERROR: Only one of --stdio, --socket, --serial and "
                                      "--local-console may be given!\a\a\n";
    const struct {
        std::vector<std::string> words; // after the program's name
        Expected expected;
    } cases[] = {
        {{}, {}},
        {{"door.cfg"}, {.positional = {"pollwick", "door.cfg"}}},
        {{"door.cfg", "local", "extra"},
         {.positional = {"pollwick", "door.cfg", "local", "extra"}}},
        {{"--stdio", "door.cfg", "5"},
         {.channel = ChannelOption::stdio, .positional = {"pollwick", "door.cfg", "5"}}},
        {{"door.cfg", "--socket", "7", "LOCAL"},
         {.channel = ChannelOption::socket,
          .socket_fd = 7,
          .positional = {"pollwick", "door.cfg", "LOCAL"}}},
        {{"--socket=0", "door.cfg"},
         {.channel = ChannelOption::socket,
          .socket_fd = 0,
          .positional = {"pollwick", "door.cfg"}}},
        {{"door.cfg", "--serial", "/dev/ttyS0"},
         {.channel = ChannelOption::serial,
          .serial_device = "/dev/ttyS0",
          .positional = {"pollwick", "door.cfg"}}},
        {{"--serial=/dev/ttyUSB0", "door.cfg"},
         {.channel = ChannelOption::serial,
          .serial_device = "/dev/ttyUSB0",
          .positional = {"pollwick", "door.cfg"}}},
        {{"--local-console", "door.cfg"},
         {.channel = ChannelOption::local_console, .positional = {"pollwick", "door.cfg"}}},
        {{"--socket", "9", "--no-telnet", "door.cfg"},
         {.channel = ChannelOption::socket,
          .socket_fd = 9,
          .no_telnet = true,
          .positional = {"pollwick", "door.cfg"}}},
        {{"door.cfg", "--dropfile", "/bbs/node1/door32.sys"},
         {.dropfile = "/bbs/node1/door32.sys", .positional = {"pollwick", "door.cfg"}}},
        {{"--dropfile=/bbs/node1/", "door.cfg"},
         {.dropfile = "/bbs/node1/", .positional = {"pollwick", "door.cfg"}}},
        {{"--help"}, {.help = true}},
        {{"-h"}, {.help = true}},
        {{"door.cfg", "-h"}, {.help = true, .positional = {"pollwick", "door.cfg"}}},
        {{"door.cfg", "--version"}, {.version = true, .positional = {"pollwick", "door.cfg"}}},
        // An IRQ of -1 must still reach its own check; only "--" starts an option.
        {{"door.cfg", "-1"}, {.positional = {"pollwick", "door.cfg", "-1"}}},
        {{"--", "--help", "--stdio"}, {.positional = {"pollwick", "--help", "--stdio"}}},
        {{"--stdio", "--", "door.cfg"},
         {.channel = ChannelOption::stdio, .positional = {"pollwick", "door.cfg"}}},
        {{"--bogus", "door.cfg"}, {.error = "\xFE ERROR: Unknown option --bogus!\a\a\n"}},
        {{"--STDIO"}, {.error = "\xFE ERROR: Unknown option --STDIO!\a\a\n"}},
        {{"--bogus=1"}, {.error = "\xFE ERROR: Unknown option --bogus!\a\a\n"}},
        {{"--stdio=yes"}, {.error = "\xFE ERROR: Option --stdio takes no value!\a\a\n"}},
        {{"door.cfg", "--socket"}, {.error = "\xFE ERROR: Option --socket needs a value!\a\a\n"}},
        {{"--socket="}, {.error = "\xFE ERROR: Option --socket needs a value!\a\a\n"}},
        {{"--serial", "--stdio"}, {.error = "\xFE ERROR: Option --serial needs a value!\a\a\n"}},
        {{"--dropfile"}, {.error = "\xFE ERROR: Option --dropfile needs a value!\a\a\n"}},
        {{"--socket", "x"}, {.error = "\xFE ERROR: Invalid socket descriptor x!\a\a\n"}},
        {{"--socket", "-1"}, {.error = "\xFE ERROR: Invalid socket descriptor -1!\a\a\n"}},
        {{"--socket", "7x"}, {.error = "\xFE ERROR: Invalid socket descriptor 7x!\a\a\n"}},
        {{"--socket", "99999999999"},
         {.error = "\xFE ERROR: Invalid socket descriptor 99999999999!\a\a\n"}},
        {{"--stdio", "--socket", "3"}, {.error = many_channels}},
        {{"--node", "3", "door.cfg"}, {.node = 3, .positional = {"pollwick", "door.cfg"}}},
        {{"door.cfg", "--node=32767"}, {.node = 32767, .positional = {"pollwick", "door.cfg"}}},
        {{"--node=0"}, {.error = "\xFE ERROR: Invalid node number 0 (1 to 32767)!\a\a\n"}},
        {{"--node", "32768"},
         {.error = "\xFE ERROR: Invalid node number 32768 (1 to 32767)!\a\a\n"}},
        {{"--node", "%N"}, {.error = "\xFE ERROR: Invalid node number %N (1 to 32767)!\a\a\n"}},
        {{"--stdio", "--stdio"}, {.error = many_channels}},
        {{"--serial", "/dev/ttyS0", "--local-console"}, {.error = many_channels}},
        {{"--dropfile", "a", "--dropfile", "b"},
         {.error = "\xFE ERROR: Option --dropfile given twice!\a\a\n"}},
    };
    for (const auto& c : cases) {
        // The table leaves out the program's name, yet the parser expects it first and keeps it as
        // the first positional argument.
        std::vector<std::string> words{"pollwick"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        // This must live as long as the parsed result is used, because the positional arguments
        // point into its strings.
        Argv argv(words);
        // The words joined by spaces label each failure, since all cases share the same assertion
        // lines.
        std::string shown;
        for (const std::string& w : c.words) shown += w + " ";
        door::ParsedCommandLine parsed = door::parse_command_line(argv.span());
        EXPECT_EQ(parsed.error, c.expected.error) << shown;
        // After an expected error only the message counts; the fields of the command line are left
        // unchecked, so no case fixes what they hold.
        if (!c.expected.error.empty()) continue;
        door::CommandLine& line = parsed.command_line;
        const Expected& e = c.expected;
        EXPECT_EQ(line.channel, e.channel) << shown;
        EXPECT_EQ(line.socket_fd, e.socket_fd) << shown;
        EXPECT_EQ(line.serial_device, e.serial_device) << shown;
        EXPECT_EQ(line.no_telnet, e.no_telnet) << shown;
        EXPECT_EQ(line.dropfile, e.dropfile) << shown;
        EXPECT_EQ(line.help, e.help) << shown;
        EXPECT_EQ(line.version, e.version) << shown;
        EXPECT_EQ(line.node, e.node) << shown;
        // Fatal, unlike the checks above: with a wrong count the loop below could index past the
        // end of e.positional. A failure here also ends the test, leaving later cases unrun.
        ASSERT_EQ(line.argc(), static_cast<int>(e.positional.size())) << shown;
        // One side is a std::string, so this compares text; whether the pointers are the caller's
        // own is the next test's concern.
        for (int i = 0; i < line.argc(); ++i) EXPECT_EQ(line.argv()[i], e.positional[i]) << shown;
        // As with main's argv, the entry at argc is null, so code that walks to the null instead
        // of counting also stops in time.
        EXPECT_EQ(line.argv()[line.argc()], nullptr) << shown;
    }
}

// ReadConfig upper-cases and reads the strings in place, so they must be argv's own.
TEST(CommandLine, PositionalArgumentsAreTheCallersStrings) {
    // Taking out --stdio, the word at index 1, moves door.cfg from index 2 to 1 and local from 3
    // to 2.
    Argv argv({"pollwick", "--stdio", "door.cfg", "local"});
    door::CommandLine line = door::parse_command_line(argv.span()).command_line;
    ASSERT_EQ(line.argc(), 3);
    // Both sides are char pointers, so equality means the same address; a copy with equal text
    // would fail.
    EXPECT_EQ(line.argv()[1], argv.pointers[2]);
    EXPECT_EQ(line.argv()[2], argv.pointers[3]);
}

// Runs in the death test's child and never returns: either read_command_line ends the process with
// its own code, or the exit below does. 42 is distinct from the 0 and 1 that the other cases
// expect.
void read_and_return(std::vector<std::string> words) {
    // The --version case expects the second string here, followed by a newline, as its output;
    // change them together.
    OrbSetApplication("pollwick", "Pollwick! v1.1", "pollwick.log");
    Argv argv(std::move(words));
    // The count leaves out the closing null in pointers, as main's argc does.
    door::read_command_line(static_cast<int>(argv.strings.size()), argv.pointers.data());
    std::exit(42); // the command line was accepted
}

// EXPECT_EXIT runs its statement in a child process, so the exit under test does not end the test
// program. It can match only standard error, hence the empty pattern and the capture file for
// standard output.
TEST(CommandLine, ReadEndsTheProgramWhereItMust) {
    dropfile_test::ScratchDirectory scratch;
    const std::string capture = scratch / "stdout";
    const struct {
        std::vector<std::string> words;
        int code;
        std::string output; // empty: only checked to be non-empty
    } cases[] = {
        {{"/usr/bin/pollwick", "--bogus"}, 1, "\xFE ERROR: Unknown option --bogus!\a\a\n"},
        {{"/usr/bin/pollwick", "door.cfg", "--version"}, 0, "Pollwick! v1.1\n"},
        {{"/usr/bin/pollwick", "--help", "door.cfg"}, 0, door::usage_text("pollwick")},
        {{"/usr/bin/pollwick", "door.cfg", "--stdio"}, 42, ""},
    };
    for (const auto& c : cases) {
        // The capture file outlives the child, so the parent can read it afterwards. All cases use
        // the same path, which is why each is checked before the next one runs.
        EXPECT_EXIT(
            {
                dropfile_test::run_capturing([] {}, capture);
                read_and_return(c.words);
            },
            ::testing::ExitedWithCode(c.code), "");
        // The whole file is compared, so stray output before or after the expected text fails too.
        // The last word of the case serves as its label.
        EXPECT_EQ(dropfile_test::file_bytes(capture), c.output) << c.words.back();
    }
    // Only the last part of the program's path appears in the usage text. That is why the --help
    // case can start /usr/bin/pollwick and still expect the text made for plain pollwick.
    EXPECT_TRUE(
        door::usage_text("/x/pollwick").starts_with("Usage: pollwick [options] CONFIG-FILE"));
}

} // namespace
