// The whole door with a remote caller on standard input and output, as a BBS
// on Linux starts a native door: the caller on a socket, a pair of pipes or a
// second pseudo-terminal, the sysop watching on the controlling terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "door/orb.h"
#include "support/drop_file.h"
#include "support/scratch.h"
#include "support/scripted_terminal.h"

namespace {

using namespace std::string_literals;
using testing_support::CallerChannel;
using testing_support::ExitStatus;
using testing_support::ScratchDirectory;
using testing_support::ScriptedTerminal;

struct CaseName {
    template <class P> std::string operator()(const ::testing::TestParamInfo<P>& info) const {
        return info.param.name;
    }
};

const std::string prompt = "Your Choice (V C R L D N A Q): ";
// What a caller whose terminal does not answer the probe is sent first.
const std::string silent_probe = "\x1B[6n\x1B"
                                 "7\xC2\xA0\x1B[6n\x1B"
                                 "8\x1B[K";

// Binary mode keeps CR and LF as they are on disk. A file that cannot be opened gives an empty
// string, which the comparisons then report.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The sequence is copied into the returned string before the local buffer goes out of scope.
std::string colour(int attribute) {
    std::array<char, 16> sequence{};
    return ibmtoansi(attribute, sequence.data());
}

// A screen file as the door sends it: CR dropped, LF going out as LF CR.
std::string as_sent(const std::string& file) {
    std::string out;
    for (char c : file) {
        // Ctrl-Z ends a DOS text file, and nothing from it on is sent: "A\r\nB\x1A..." goes out as
        // "A\n\rB".
        if (c == '\x1A') break;
        if (c == '\r') continue;
        out.push_back(c);
        if (c == '\n') out.push_back('\r');
    }
    return out;
}

// Line editing, echo and signal keys must all be on, together with output processing. A mode
// restored only in part does not count.
bool cooked(const termios& mode) {
    return (mode.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG) &&
           (mode.c_oflag & OPOST) != 0;
}

class RemoteDoor : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both files must be in place before a test starts the door; tests that need other
        // contents overwrite them first.
        dir.write("door.cfg", testing_support::door_cfg(dir.path()));
        dir.write("DOOR.SYS", testing_support::remote_door_sys("38400"));
        std::filesystem::copy_file(std::string(POLLWICK_SOURCE_DIR) + "/examples/menu.scr",
                                   dir / "menu.scr");
    }

    void start(CallerChannel channel) {
        testing_support::TerminalOptions options;
        options.directory = dir.path();
        options.caller = channel;
        ASSERT_TRUE(door.start({POLLWICK_BINARY, "door.cfg"}, options));
        // Waiting for the prompt means that the menu is ready when a test sends its first key. A
        // failed assertion here leaves this helper only, not the calling test.
        ASSERT_TRUE(door.wait_for_caller(prompt));
    }

    void line(std::string_view text, std::string_view enter = "\r") {
        door.send_caller(text);
        door.send_caller(enter);
    }
    // Waits for the question before typing, so that keys cannot run ahead into an earlier prompt.
    void answer(std::string_view waiting_for, std::string_view keys,
                std::string_view enter = "\r") {
        ASSERT_TRUE(door.wait_for_caller(waiting_for));
        line(keys, enter);
    }

    // The caller creates "Best pizza in town" with two choices, Enter sent as enter.
    void create_booth(std::string_view enter) {
        // Menu and yes/no questions take a single key without Enter; text questions need the Enter
        // under test.
        door.send_caller("c");
        answer("Enter a brief description of the booth: ", "Best pizza in town", enter);
        answer("Press enter alone to abort.", "Where is the best pizza?", enter);
        answer("Choice #1: ", "Luigi's", enter);
        answer("Choice #2: ", "Tony's", enter);
        // An empty answer ends the list, which leaves the booth with two choices.
        answer("Choice #3: ", "", enter);
        ASSERT_TRUE(door.wait_for_caller("add their own choice? (Y/N): "));
        door.send_caller("n");
        ASSERT_TRUE(door.wait_for_caller("remain anonymous? (Y/N): "));
        door.send_caller("n");
        ASSERT_TRUE(door.wait_for_caller("Save this booth? (Y/N): "));
        door.send_caller("y");
        ASSERT_TRUE(door.wait_for_caller("vote on this booth now? (Y/N)"));
        door.send_caller("n");
        answer("Press enter to continue.", "", enter);
        // Back at the menu the booth is complete, so the caller may hang up or quit from here on.
        ASSERT_TRUE(door.wait_for_caller(prompt));
    }

    void expect_booth_files_intact() {
        // Compared whole, so a stray LF or NUL left over from an Enter sequence would show in the
        // file.
        EXPECT_EQ(read_file(dir / "booths.dat"), "Best pizza in town\r\nBestbpiz.dat\r\n");
        const std::string definition = read_file(dir / "Bestbpiz.dat");
        const std::string choices = "\r\nWhere is the best pizza?\r\nLuigi's\r\nTony's\r\n";
        EXPECT_EQ(
            definition.substr(definition.size() - std::min(definition.size(), choices.size())),
            choices)
            << definition;
    }

    void expect_sysop_terminal_given_back() {
        EXPECT_TRUE(cooked(door.terminal_mode()));
        // Twenty-four line feeds separate 25 rows, so the sysop's screen must be entirely blank.
        EXPECT_EQ(door.screen_text(), std::string(24, '\n')) << door.screen_dump();
    }

    ScratchDirectory dir;
    // Declared after the directory, so it is destroyed first, before the directory its door runs
    // in.
    ScriptedTerminal door;
};

class RemoteCaller : public RemoteDoor, public ::testing::WithParamInterface<CallerChannel> {};

TEST_P(RemoteCaller, GetsTheMenuByteForByteAndDrivesIt) {
    start(GetParam());
    // Compared as a whole from the first byte, so anything extra, such as set-up meant for the
    // sysop's screen, would fail here.
    EXPECT_EQ(door.read_caller(), silent_probe + "\x1B[0;37;40m\x1B[2J\x1B[H" +
                                      as_sent(read_file(dir / "menu.scr")) + colour(9) + prompt);
    ASSERT_TRUE(door.wait_for_text("P  O  L  L  W  I  C  K  !"))
        << "the sysop sees the same screen";
    ASSERT_TRUE(door.wait_for_row(25, "(38400F)"));

    door.send_caller("l");
    ASSERT_TRUE(door.wait_for_caller("No booths created yet."));
    ASSERT_TRUE(door.wait_for_caller(colour(9) + "\n\r\n\rPress enter to continue."));
    // CR and LF together must count as one Enter. A leftover LF would otherwise reach the menu as
    // a key.
    door.send_caller("\r\n");
    ASSERT_TRUE(door.wait_for_caller(prompt));
    door.send_caller("q");
    ASSERT_TRUE(door.wait_for_caller("Now returning to"));
    EXPECT_EQ(door.wait_for_exit(), ExitStatus::exited_with(0)) << door.screen_dump();
    // The door has exited, so all it sent is already waiting and no time needs to be allowed.
    EXPECT_TRUE(door.wait_for_caller(" is a free voting booth door." + colour(7),
                                     std::chrono::milliseconds(0)));
    expect_sysop_terminal_given_back();
}

TEST_P(RemoteCaller, HangingUpEndsTheDoorAtOnceWithTheFilesIntact) {
    start(GetParam());
    // The booth is saved before the line drops, so the files can be compared with known contents
    // afterwards.
    create_booth("\r");
    door.close_caller();
    // Three seconds is too short for an idle timeout to be mistaken for the hang-up being noticed.
    EXPECT_EQ(door.wait_for_exit(std::chrono::milliseconds(3000)), ExitStatus::exited_with(0))
        << door.screen_dump();
    expect_booth_files_intact();
    expect_sysop_terminal_given_back();
}

TEST_P(RemoteCaller, HangUpAndTerminationSignalsEndTheSessionWithZero) {
    for (int signal_number : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        // Each signal gets a terminal and a door of its own, while the directory and its files are
        // shared.
        ScriptedTerminal fresh;
        testing_support::TerminalOptions options;
        options.directory = dir.path();
        options.caller = GetParam();
        ASSERT_TRUE(fresh.start({POLLWICK_BINARY, "door.cfg"}, options));
        ASSERT_TRUE(fresh.wait_for_caller(prompt));
        ASSERT_EQ(::kill(fresh.pid(), signal_number), 0);
        // An exit code of 0 shows that the door handled the signal; an unhandled one would report
        // death by signal instead.
        EXPECT_EQ(fresh.wait_for_exit(std::chrono::milliseconds(3000)), ExitStatus::exited_with(0));
        EXPECT_TRUE(cooked(fresh.terminal_mode()));
        // Sockets and pipes have no terminal mode, so there is something to give back to the
        // caller only on a pseudo-terminal.
        if (GetParam() == CallerChannel::pseudo_terminal) {
            EXPECT_TRUE(cooked(fresh.caller_terminal_mode()));
        }
    }
}

// The parameter is a bare enumerator without a name member, so CaseName cannot serve here. Test
// names may hold only letters, digits and underscores.
std::string channel_name(const ::testing::TestParamInfo<CallerChannel>& info) {
    switch (info.param) {
    case CallerChannel::socket_pair:
        return "Socket";
    case CallerChannel::pipe_pair:
        return "Pipes";
    case CallerChannel::pseudo_terminal:
        return "CookedTerminal";
    default:
        return "None";
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, RemoteCaller,
                         ::testing::Values(CallerChannel::socket_pair, CallerChannel::pipe_pair,
                                           CallerChannel::pseudo_terminal),
                         channel_name);

using StandardIo = RemoteDoor;

TEST_F(StandardIo, AnIrqArgumentIsNotLookedAt) {
    testing_support::TerminalOptions options;
    options.directory = dir.path();
    options.caller = CallerChannel::socket_pair;
    // Started directly rather than through start(), which passes no further argument.
    ASSERT_TRUE(door.start({POLLWICK_BINARY, "door.cfg", "16"}, options));
    ASSERT_TRUE(door.wait_for_caller(prompt)) << "the driver-managed channel has no IRQ";
    door.close_caller();
    EXPECT_EQ(door.wait_for_exit(), ExitStatus::exited_with(0));
}

// The sysop who names the channel on the command line is believed over the
// drop file's port and rate.
struct ChannelOptionCase {
    const char* name;
    std::string door_sys;
    // With "19200" here the sysop's status line must show (19200F).
    std::string locked_rate;
    std::string option;
    // Also decides who ends the test: a served caller types the q, otherwise the sysop does.
    bool caller_served;
    std::string status; // the rate on the sysop's status line
};

// The test framework finds this by the argument's type and prints the case's name instead of the
// raw bytes of the object.
void PrintTo(const ChannelOptionCase& c, std::ostream* os) {
    *os << c.name;
}

class ChannelOption : public RemoteDoor, public ::testing::WithParamInterface<ChannelOptionCase> {};

TEST_P(ChannelOption, DecidesWhetherTheCallerIsServed) {
    const ChannelOptionCase& c = GetParam();
    // Replaces what SetUp wrote, and has to happen before the door starts.
    dir.write("door.cfg", testing_support::door_cfg(dir.path(), c.locked_rate));
    dir.write("DOOR.SYS", c.door_sys);
    testing_support::TerminalOptions options;
    options.directory = dir.path();
    options.caller = CallerChannel::socket_pair;
    ASSERT_TRUE(door.start({POLLWICK_BINARY, c.option, "door.cfg"}, options));
    // Waits on the sysop's screen, because the menu appears there whether or not the caller is
    // served. The shared start() would wait for the caller and fail in the local case.
    ASSERT_TRUE(door.wait_for_text(prompt));
    ASSERT_TRUE(door.wait_for_row(25, c.status)) << door.screen_dump();
    if (c.caller_served) {
        EXPECT_TRUE(door.wait_for_caller(prompt));
        door.send_caller("q");
    } else {
        // The menu is already up on the sysop's side, so output wrongly meant for the caller would
        // have gone out by now.
        EXPECT_EQ(door.read_caller(), "") << "the caller's line is not the door's";
        door.send("q");
    }
    EXPECT_EQ(door.wait_for_exit(), ExitStatus::exited_with(0)) << door.screen_dump();
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ChannelOption,
    ::testing::Values(
        // Some packages write COM0: for a caller on standard input/output.
        ChannelOptionCase{"StdioDespitePortZero", testing_support::local_door_sys(), "0", "--stdio",
                          true, "(38400F)"},
        ChannelOptionCase{"StdioAtTheLockedRate", testing_support::local_door_sys(), "19200",
                          "--stdio", true, "(19200F)"},
        ChannelOptionCase{"LocalConsoleKeepsTheCallerOff",
                          testing_support::remote_door_sys("38400"), "0", "--local-console", false,
                          "(LOCAL)"}),
    CaseName());

using CookedTerminal = RemoteDoor;

TEST_F(CookedTerminal, KeysArriveWithoutEnterAndAreEchoedOnce) {
    start(CallerChannel::pseudo_terminal);
    EXPECT_FALSE(cooked(door.caller_terminal_mode())) << "raw for the session";
    // Empties what has arrived so far, so that the later comparison begins with the echo alone.
    door.read_caller();
    door.send_caller("c"); // no Enter after it
    ASSERT_TRUE(door.wait_for_caller("Enter a brief description of the booth: "));
    door.read_caller();
    line("Best");
    ASSERT_TRUE(door.wait_for_caller("Best\n\r"));
    // Six bytes are "Best" plus LF CR. If the terminal echoed as well as the door, letters would
    // come twice and the start would differ.
    EXPECT_EQ(door.read_caller().substr(0, 6), "Best\n\r") << "the terminal itself echoes nothing";
    door.send_caller("\r"); // abort the creation at the question
    ASSERT_TRUE(door.wait_for_caller("Press enter to continue."));
    door.send_caller("\r");
    ASSERT_TRUE(door.wait_for_caller(prompt));
    door.send_caller("q");
    EXPECT_EQ(door.wait_for_exit(), ExitStatus::exited_with(0)) << door.screen_dump();
    const termios mode = door.caller_terminal_mode();
    EXPECT_TRUE(cooked(mode));
    // The line-end translations are checked separately because cooked() does not look at them, yet
    // a shell left without them would misbehave.
    EXPECT_TRUE(mode.c_iflag & ICRNL);
    EXPECT_TRUE(mode.c_oflag & ONLCR);
}

struct EnterCase {
    const char* name;
    // A std::string rather than a C string, because CR NUL contains a zero byte and has to keep
    // its length of 2.
    std::string enter;
};

void PrintTo(const EnterCase& c, std::ostream* os) {
    *os << c.name;
}

class EnterKey : public RemoteDoor, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterKey, BoothFilesHoldExactlyTheTypedText) {
    start(CallerChannel::socket_pair);
    // Each sequence must act as exactly one Enter. If the LF of CR LF counted again after
    // "Luigi's", Choice #2 would be empty and the list would end too soon.
    create_booth(GetParam().enter);
    door.send_caller("q");
    // The files are read only after the door has exited, when it can no longer be writing them.
    EXPECT_EQ(door.wait_for_exit(), ExitStatus::exited_with(0));
    expect_booth_files_intact();
}

INSTANTIATE_TEST_SUITE_P(Terminals, EnterKey,
                         ::testing::Values(EnterCase{"Cr", "\r"}, EnterCase{"CrLf", "\r\n"},
                                           EnterCase{"CrNul", "\r\0"s}, EnterCase{"Lf", "\n"}),
                         [](const ::testing::TestParamInfo<EnterCase>& c) {
                             return std::string(c.param.name);
                         });

} // namespace
