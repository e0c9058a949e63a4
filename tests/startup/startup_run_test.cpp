// The start-up failures as a BBS sees them: the door run with its standard
// input and output on pipes, without a controlling terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/drop_file.h"
#include "support/scratch.h"

namespace {

using testing_support::ScratchDirectory;
using namespace std::string_literals;

// What one run of the door gave back. Only standard output is collected: standard error stays the
// test's own, so a message sent there would be missing from output.
struct DoorRun {
    std::string output;
    int exit_code = -1; // -1: did not exit by itself
};

// Reads the door's output until it ends; false when the deadline, which
// only guards against a hang, passed first.
bool read_until_closed(int fd, std::string& output, std::chrono::milliseconds deadline) {
    // One fixed end for the whole reading, not for each wait: a door that keeps printing a little
    // at a time gains no extra time. The steady clock is unmoved by changes to the system time.
    auto give_up = std::chrono::steady_clock::now() + deadline;
    char buffer[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            give_up - std::chrono::steady_clock::now());
        pollfd readable{fd, POLLIN, 0};
        // The time left is checked before it reaches poll, since a negative timeout would make
        // poll wait without limit. Less than a whole millisecond counts as none. A poll that fails
        // is treated like one that timed out.
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            return false;
        // poll reports a hang-up even when only POLLIN was asked for, so the closing of the pipe's
        // last write end also leads here and shows as a read of 0 bytes.
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) return true;
        // Appending by count keeps NUL bytes, and joins output that arrives in several pieces.
        output.append(buffer, static_cast<std::size_t>(got));
    }
}

// Starts the binary in directory with the arguments after its own name, hands it the whole input,
// collects its output to the end and then reaps it. All input is written before any output is
// read, so it has to fit in the pipe's buffer, or the write waits until the door reads.
DoorRun run_door(const std::vector<std::string>& arguments, const std::string& input,
                 const std::string& directory) {
    int to_door[2], from_door[2];
    // Close-on-exec drops the four original descriptors in the door, while the dup2 copies do not
    // inherit the flag and stay open as its standard input and output. Without it the door would
    // hold a write end of its own input and could not see that input end.
    if (::pipe2(to_door, O_CLOEXEC) != 0 || ::pipe2(from_door, O_CLOEXEC) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid(); // no controlling terminal: the door cannot reach /dev/tty
        ::dup2(to_door[0], STDIN_FILENO);
        ::dup2(from_door[1], STDOUT_FILENO);
        // Names such as door.cfg are given relative to this directory. In the child a failure has
        // to leave by _exit, which skips the exit handlers and buffered output copied from the
        // test process; the run then shows exit code 127, which no case expects.
        if (::chdir(directory.c_str()) != 0) ::_exit(127);
        std::vector<char*> argv;
        // execv searches no PATH, and it runs after the chdir, so a relative path here would be
        // looked up from the scratch directory.
        std::string program = POLLWICK_BINARY;
        argv.push_back(program.data());
        // execv wants pointers to non-const char but does not write through them. The strings they
        // point into live until the program is replaced.
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(to_door[0]);
    ::close(from_door[1]);
    // With empty input nothing is written, and the close that follows lets the door meet the end
    // of input at its first read.
    if (::write(to_door[1], input.data(), input.size()) < 0) ADD_FAILURE() << "write to the door";
    ::close(to_door[1]);
    DoorRun run;
    // The parent has closed its copy of from_door's write end by now. Were it still open, this
    // read would not see an end even after the door had gone.
    bool closed = read_until_closed(from_door[0], run.output, std::chrono::seconds(20));
    ::close(from_door[0]);
    // A door still running at the deadline has to be killed, or the waitpid below could wait for
    // it without limit.
    if (!closed) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A door that was killed, by the deadline or by a signal of its own, keeps the -1 and so fails
    // a check for 0 or 1.
    if (closed && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    return run;
}

// The blank after \xFE also ends the hex escape, which would otherwise take in any hex digits that
// follow.
const std::string local_asks = "\xFE Local Logon\n\xFE Please enter your name: ";
const std::string asked_again = "\xFE Please enter your name: ";
// Starts with a line break because the prompt before it leaves its line open.
const std::string no_name = "\n\xFE ERROR: End of input, no name entered!\a\a\n";
const std::string bad_irq = "\xFE ERROR: Invalid Nonstandard IRQ!\a\a\n";

// One start of the door and the exact bytes expected on its standard output, bells and line breaks
// included.
struct FailureCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string config; // written to door.cfg
    std::string input;
    std::string output;
};

TEST(StartupFailure, PrintsItsMessageAndExitsWithOne) {
    const std::string good = "GAP\n.\nBBS\nSysop\n0\n";
    // The IRQ argument counts only for a serial line the door drives itself.
    const std::string serial = good + "/dev/ttyS0\n";
    // 65541 is 65536 + 5, so cut to 16 bits it would pass as IRQ 5. The Ctrl-Z stands in a literal
    // apart from the "0" after it, which its hex escape would swallow. Strings with a NUL inside
    // need the s suffix: as plain literals they would end at the NUL.
    const FailureCase cases[] = {
        {"no arguments",
         {},
         good,
         "",
         "\xFE ERROR: Config file name not specified on command line!\a\a\n"},
        {"missing file, named as given",
         {"Door.cfg"},
         good,
         "",
         "\xFE ERROR: Unable to open file: Door.cfg!\a\a\n"},
        {"directory at the name", {"sub"}, good, "", "\xFE ERROR: Unable to open file: sub!\a\a\n"},
        {"four lines",
         {"door.cfg"},
         "GAP\r\n.\r\nBBS\r\nSysop\r\n",
         "",
         "\xFE Error reading file: door.cfg!\n\a\a"},
        {"Ctrl-Z before line 5",
         {"door.cfg"},
         "GAP\n.\nBBS\nSysop\n\x1A"
         "0\n",
         "",
         "\xFE Error reading file: door.cfg!\n\a\a"},
        {"unknown keyword, upper-cased",
         {"door.cfg"},
         "Maximus\n.\nBBS\nSysop\n0\n",
         "",
         "\xFE Invalid BBS type MAXIMUS!\a\a\n"},
        {"keyword with a trailing blank",
         {"door.cfg"},
         "gap \n.\nBBS\nSysop\n0\n",
         "",
         "\xFE Invalid BBS type GAP !\a\a\n"},
        {"unknown setting, line named",
         {"door.cfg", "LOCAL"},
         good + "\n; the door's own\nSHOUT=YES\n",
         "",
         "\xFE ERROR: Line 8 of door.cfg: unknown setting SHOUT!\a\a\n"},
        {"IRQ 16", {"door.cfg", "16"}, "gap\n.\nBBS\nSysop\n0\n/dev/ttyS0\n", "", bad_irq},
        {"IRQ -1", {"door.cfg", "-1"}, serial, "", bad_irq},
        {"IRQ beyond 16 bits", {"door.cfg", "65541"}, serial, "", bad_irq},
        {"end of input at the name", {"door.cfg", "LOCAL"}, good, "", local_asks + no_name},
        {"empty names asked again",
         {"door.cfg", "local", "more"},
         "?\n\nBBS\nSysop\n0\n",
         "\n\r\n",
         local_asks + asked_again + asked_again + no_name},
        {"a setting on line 6",
         {"door.cfg"},
         good + "WITHDRAW=YES\n",
         "",
         "\xFE ERROR: Line 6 of door.cfg is the caller's serial device (empty for standard "
         "input/output), not a setting: WITHDRAW=YES belongs on line 7 or later!\a\a\n"},
        {"a setting on line 6 of a local logon",
         {"door.cfg", "LOCAL"},
         good + " closing = yes\n",
         "",
         "\xFE ERROR: Line 6 of door.cfg is the caller's serial device (empty for standard "
         "input/output), not a setting:  closing = yes belongs on line 7 or later!\a\a\n"},
        {"a locked rate that is no number",
         {"door.cfg"},
         "GAP\n.\nBBS\nSysop\nfast\n",
         "",
         "\xFE ERROR: Line 5 of door.cfg, the locked rate, is not a number: fast!\a\a\n"},
        {"a locked rate with a unit",
         {"door.cfg", "LOCAL"},
         "GAP\n.\nBBS\nSysop\n38400 baud\n",
         "",
         "\xFE ERROR: Line 5 of door.cfg, the locked rate, is not a number: 38400 baud!\a\a\n"},
        {"a NUL in the sysop's name",
         {"door.cfg", "LOCAL"},
         "GAP\n.\nBBS\nSam Sysop\0x\n0\n"s,
         "",
         "\xFE ERROR: Line 4 of door.cfg holds a NUL byte!\a\a\n"},
        {"a lone CR in the keyword",
         {"door.cfg"},
         "G\rAP\r\n.\r\nBBS\r\nSysop\r\n0\r\n",
         "",
         "\xFE ERROR: Line 1 of door.cfg holds a lone carriage return!\a\a\n"},
        {"a NUL in the serial line",
         {"door.cfg"},
         good + "/dev/tty\0S0\n"s,
         "",
         "\xFE ERROR: Line 6 of door.cfg holds a NUL byte!\a\a\n"},
        {"names with control characters asked again",
         {"door.cfg", "LOCAL"},
         good,
         "Sam Sysop\x01\nSam\0Sysop\n"s,
         local_asks + asked_again + asked_again + no_name},
        {"LOCAL in mixed case, keyword not examined",
         {"door.cfg", "LoCaL"},
         "nonsense\n\nBBS\nSysop\n0\n",
         "",
         local_asks + no_name},
    };
    for (const FailureCase& c : cases) {
        // A new directory for each case. It holds door.cfg even where a case names Door.cfg, so
        // that case counts on file names that differ by case being different files.
        ScratchDirectory dir;
        dir.write("door.cfg", c.config);
        dir.write("DOOR.SYS", testing_support::local_door_sys());
        // Something that exists but is no readable file, for the case that passes sub as the
        // configuration.
        std::filesystem::create_directory(dir / "sub");
        DoorRun run = run_door(c.arguments, c.input, dir.path());
        EXPECT_EQ(run.output, c.output) << c.name;
        EXPECT_EQ(run.exit_code, 1) << c.name;
    }
}

// The caller is remote on a device the door drives itself: one that does
// not open ends start-up at once instead of idling to the limit.
TEST(StartupFailure, ASerialDeviceThatDoesNotOpenNamesLineSix) {
    ScratchDirectory dir;
    dir.write("door.cfg",
              "GAP\n" + dir.path() + "\nBBS\nSysop\n0\n" + dir.path() + "/no-such-tty\n");
    // COM1 and a rate other than 0 make the caller remote, so start-up gets as far as the device.
    dir.write("DOOR.SYS", testing_support::door_sys({{1, "COM1:"}, {2, "38400"}}));
    DoorRun run = run_door({"door.cfg"}, "", dir.path());
    EXPECT_EQ(run.output, "\xFE ERROR: Line 6 of door.cfg: cannot open serial device " +
                              dir.path() + "/no-such-tty: No such file or directory!\a\a\n");
    EXPECT_EQ(run.exit_code, 1);
}

// Without a terminal nobody would see a local session, and the caller on the
// BBS's line would wait out the idle limit; a name that could pass for
// another caller's is refused as well.
TEST(StartupFailure, DropFilesThatCannotBeServedSafelyAreRefused) {
    const std::string headless = " and this node has no terminal for a local session!\a\a\n";
    // A port of 0 or a rate of 0 is enough to give no line. 4294967296 is 2 to the 32nd, whose low
    // 32 bits are all 0, and the message shows it as rate 0. The last case has a good port and
    // rate, so only the name can stop it.
    const struct {
        const char* name;
        std::string door_sys;
        std::string output;
    } cases[] = {
        {"COM0:", testing_support::local_door_sys(),
         "\xFE ERROR: ./DOOR.SYS gives no caller's line (port 0, rate 0)" + headless},
        {"an empty port", testing_support::door_sys({{1, ""}, {2, "38400"}, {10, "Ada"}}),
         "\xFE ERROR: ./DOOR.SYS gives no caller's line (port 0, rate 0)" + headless},
        {"a rate that is no number", testing_support::remote_door_sys("abc"),
         "\xFE ERROR: ./DOOR.SYS gives no caller's line (port 1, rate 0)" + headless},
        {"a rate that wraps to 0", testing_support::remote_door_sys("4294967296"),
         "\xFE ERROR: ./DOOR.SYS gives no caller's line (port 1, rate 0)" + headless},
        {"a name with a control character",
         testing_support::door_sys({{1, "COM1:"}, {2, "38400"}, {10, "Sam Sysop\x01"}}),
         "\xFE ERROR: The caller's name in ./DOOR.SYS holds control characters!\a\a\n"},
    };
    for (const auto& c : cases) {
        ScratchDirectory dir;
        dir.write("door.cfg", "GAP\n.\nBBS\nSam Sysop\n0\n");
        dir.write("DOOR.SYS", c.door_sys);
        DoorRun run = run_door({"door.cfg"}, "", dir.path());
        EXPECT_EQ(run.output, c.output) << c.name;
        EXPECT_EQ(run.exit_code, 1) << c.name;
    }
}

// The sysop at the terminal is the whole of a local logon: with no terminal
// the door can draw on (none, TERM=dumb, ncursesw that does not load) it
// would sit where no one sees it and no key reaches it.
TEST(StartupFailure, ALocalSessionWithoutATerminalIsRefused) {
    const std::string none = " needs the sysop's terminal, and the door has none here!\a\a\n";
    // The two refusals come at different points: LOCAL asks for the name first and is refused once
    // it has read Ada, while --local-console is refused with no prompt printed.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string input, output;
    } cases[] = {
        {"LOCAL", {"door.cfg", "LOCAL"}, "Ada\n", local_asks + "\xFE ERROR: A local logon" + none},
        {"--local-console over a remote drop file",
         {"--local-console", "door.cfg"},
         "",
         "\xFE ERROR: --local-console" + none},
    };
    for (const auto& c : cases) {
        ScratchDirectory dir;
        dir.write("door.cfg", "GAP\n.\nBBS\nSam Sysop\n0\n");
        // A complete remote caller, so the drop file itself gives no ground for refusal.
        dir.write("DOOR.SYS", testing_support::remote_door_sys("38400"));
        DoorRun run = run_door(c.arguments, c.input, dir.path());
        EXPECT_EQ(run.output, c.output) << c.name;
        EXPECT_EQ(run.exit_code, 1) << c.name;
    }
}

// The door's name and version are the application's: the library holds neither.
TEST(StartupRun, VersionAndUsageNameTheApplication) {
    // Left empty: both options have to answer without a configuration or a drop file.
    ScratchDirectory dir;
    DoorRun version = run_door({"--version"}, "", dir.path());
    EXPECT_EQ(version.output, "Pollwick! v1.1\n");
    EXPECT_EQ(version.exit_code, 0);
    DoorRun help = run_door({"--help"}, "", dir.path());
    EXPECT_TRUE(help.output.starts_with("Usage: pollwick [options] CONFIG-FILE")) << help.output;
    EXPECT_EQ(help.exit_code, 0);
}

// Every way of asking gives the whole text, the subcommands' lines included;
// none is taken for a configuration file's name.
TEST(StartupRun, HelpNamesEverySubcommand) {
    ScratchDirectory dir;
    // The directory holds no door.cfg, so the fourth entry passes only if -h is acted on before
    // the file is opened.
    const std::vector<std::vector<std::string>> asked = {
        {"--help"}, {"-h"}, {"help"}, {"door.cfg", "-h"}, {"--stdio", "--help"}};
    const std::string whole = run_door({"--help"}, "", dir.path()).output;
    // The line break and two blanks in the search tie each name to the start of a usage line; a
    // mention in running text does not count.
    for (const std::string subcommand :
         {"report", "booths", "check", "fscheck", "who", "watch", "help"})
        EXPECT_NE(whole.find("\n  pollwick " + subcommand), std::string::npos) << subcommand;
    EXPECT_TRUE(whole.ends_with("this text (also -h, --help)\n")) << "never cut short";
    // The booths line names each command that `pollwick booths --help` lists.
    const std::string booths_usage = run_door({"booths", "--help"}, "", dir.path()).output;
    const std::size_t at = whole.find("looked after from the shell:");
    // Has to stop the test here, since substr throws when given npos as its start.
    ASSERT_NE(at, std::string::npos) << whole;
    const std::string booths_line = whole.substr(at, whole.find('\n', at) - at);
    // Visits each line indented by two blanks. Searching on from line + 1 steps past the line
    // break just matched, so the same line is not found twice.
    for (std::size_t line = booths_usage.find("\n  "); line != std::string::npos;
         line = booths_usage.find("\n  ", line + 1)) {
        // Past the line break and the two blanks, at the command's first letter.
        const std::size_t start = line + 3;
        if (booths_usage[start] == ' ') continue; // a description's second line
        // The command ends at the first blank, comma or line break, which leaves its arguments
        // out.
        const std::string command =
            booths_usage.substr(start, booths_usage.find_first_of(" ,\n", start) - start);
        // The blank in front keeps a command from matching the tail of a longer word.
        EXPECT_NE(booths_line.find(" " + command), std::string::npos) << command;
    }
    for (const std::vector<std::string>& words : asked) {
        DoorRun help = run_door(words, "", dir.path());
        EXPECT_EQ(help.output, whole) << words.back();
        EXPECT_EQ(help.exit_code, 0) << words.back();
    }
}

} // namespace
