// The whole door on a telnet socket handed over as today's BBS packages do:
// a scripted client and Debian's own telnet client on 127.0.0.1, several
// nodes voting at once with one configuration, and the channel decision
// from the command line and from DOOR32.SYS.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/drop_file.h"
#include "support/scratch.h"
#include "support/scripted_terminal.h"
#include "telnet_e2e/telnet_peer.h"

namespace telnet_e2e {
namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;
using testing_support::ExitStatus;
using testing_support::ScratchDirectory;
using namespace telnet;

// Main menu prompt that tells a test the door is ready for a key. A wait uses up the text it
// matched, so a second wait for this string needs the menu drawn again.
const std::string prompt = "Your Choice (V C R L D N A Q): ";
// Descriptor number the door finds its socket on. The expected log texts and the --socket option
// spell it out as 5, so they change together; DoorProcess::start refuses anything below 3.
constexpr int handle = 5;
// A menu screen with a 0xFF in it, which telnet must double on the wire.
const std::string menu_scr = "\x1B[1;33mPollwick \xFF menu\r\n";

// Returns the bytes unchanged, carriage returns included. A file that cannot be opened reads as an
// empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Splits at the line feed alone, so a CRLF line keeps its carriage return: "1Caller 1\r\n" gives
// "1Caller 1\r". A final line feed adds no empty element.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Builds the eleven lines of the drop file, with the comm type first, the socket number second and
// the node last. The one name fills both name lines, so log and vote file can be checked against
// it.
std::string door32_sys(int comm_type, const std::string& name, int node) {
    return std::to_string(comm_type) + "\r\n" + std::to_string(handle) +
           "\r\n38400\r\nMystic BBS 1.12\r\n7\r\n" + name + "\r\n" + name +
           "\r\n30\r\n60\r\n1\r\n" + std::to_string(node) + "\r\n";
}

// The first line picks the drop file format and the second the directory it is looked up in.
std::string door32_config(const std::string& drop_directory) {
    return "DOOR32\n" + drop_directory + "\nThe Rusty Anchor\nMara Quill\n0\n";
}

// The doors are locals of the test bodies, so they are gone, killed if need be, before this
// fixture's sockets and scratch directory are destroyed, even when an ASSERT ends a test early.
class TelnetDoor : public ::testing::Test {
  protected:
    // Default setting for one node. A test that needs another writes the same names again before
    // it calls start, because the door reads them when it runs.
    void SetUp() override {
        dir.write("door.cfg", door32_config(dir.path()));
        dir.write("DOOR32.SYS", door32_sys(2, "Ada Lovelace", 1));
        dir.write("menu.scr", menu_scr);
    }

    std::string file(const std::string& name) const { return read_file(dir / name); }

    // A caller connects; the door is started on the accepted socket.
    void start(TelnetClient*& client, DoorProcess& door, std::vector<std::string> options = {}) {
        // The connection has to exist before accept below asks for it, and connecting and
        // accepting in pairs ties this client to this door. The unique_ptr keeps the address
        // handed out valid when the vector grows for further nodes.
        clients.emplace_back(std::make_unique<TelnetClient>(listener.connect()));
        client = clients.back().get();
        std::vector<std::string> argv{POLLWICK_BINARY};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("door.cfg");
        // ASSERT_TRUE needs a function returning void, which is why the client comes back through
        // a reference parameter.
        ASSERT_TRUE(door.start(argv, dir.path(), listener.accept(), handle));
    }

    ScratchDirectory dir;
    Listener listener;
    std::vector<std::unique_ptr<TelnetClient>> clients;
};

// Sends only after the question has arrived, which keeps the script in step with the door. If the
// wait fails, nothing is typed.
void answer(TelnetClient& client, std::string_view waiting_for, std::string_view typed) {
    ASSERT_TRUE(client.wait_for(waiting_for));
    client.send(typed);
}

// "Best pizza in town" with two choices, each line ended another way, a
// command split across two sends and a subnegotiation inside a word.
void create_booth(TelnetClient& client) {
    client.send("c");
    // The s suffix matters: as a plain literal the text would end at the NUL, and the CR NUL line
    // ending would lose its second byte.
    answer(client, "Enter a brief description of the booth: ", "Best pizza in town\r\0"s);
    answer(client, "Press enter alone to abort.", "Where is the best pizza?\r\n");
    // The IAC goes out at the end of this send and its NOP at the start of the next, so the door
    // has to carry its parser state over. The stored choice must still read "Luigi's".
    answer(client, "Choice #1: ", "Lui"s + iac);
    client.send(nop + "gi's\r\0"s);
    // The window size is four bytes, cut after the first: 0x0050 is 80 columns and 0x0018 is 24
    // rows. Once the subnegotiation is taken out, "Ton" and "y's" must join to "Tony's".
    answer(client, "Choice #2: ", "Ton"s + iac + sb + naws + '\0');
    client.send("\x50\0\x18"s + iac + se + "y's\r\n");
    // An empty line ends the list of choices; the questions after it take a single key without
    // Enter.
    answer(client, "Choice #3: ", "\r\0"s);
    answer(client, "add their own choice? (Y/N): ", "n");
    answer(client, "remain anonymous? (Y/N): ", "n");
    answer(client, "Save this booth? (Y/N): ", "y");
}

TEST_F(TelnetDoor, ScriptedClientNegotiatesVotesAndHangsUp) {
    TelnetClient* client = nullptr;
    DoorProcess door;
    start(client, door);
    // Sent before any prompt is awaited. The door is expected to turn down terminal type and
    // window size with DONT and to accept binary in both directions.
    client->send(command(will, ttype) + command(will, naws) + command(do_, binary) +
                 command(will, binary));
    ASSERT_TRUE(client->wait_for(prompt));
    // Two commands of three bytes each make up the six bytes compared.
    EXPECT_EQ(client->raw().substr(0, 6), command(will, echo) + command(will, sga))
        << "the door asks for character mode before anything else";
    for (const std::string& reply :
         {command(dont, ttype), command(dont, naws), command(will, binary), command(do_, binary)})
        EXPECT_TRUE(client->wait_for_raw(reply));
    // Looks at the raw bytes, since decoding folds the doubled 0xFF back into one.
    EXPECT_NE(client->raw().find("Pollwick \xFF\xFF menu"), std::string::npos)
        << "0xFF from the screen file goes out doubled";
    client->send(command(do_, echo) + command(do_, sga));

    create_booth(*client);
    answer(*client, "vote on this booth now? (Y/N)", "y");
    answer(*client, "Cast your vote, or 0 to abort: ", "1\r\0"s);
    answer(*client, "view the results now? (Y/N)", "y");
    ASSERT_TRUE(client->wait_for("100%"));
    answer(*client, "Press enter to continue.", "\r\n");
    ASSERT_TRUE(client->wait_for(prompt));

    // The booth's file name is the first eight characters of the description, "Best piz", with the
    // blank turned into a b.
    EXPECT_EQ(file("booths.dat"), "Best pizza in town\r\nBestbpiz.dat\r\n");
    const std::string definition = file("Bestbpiz.dat");
    // Covers both the line endings and the embedded commands: CR NUL and CR LF input alike must be
    // stored as CR LF, with no protocol byte left in the names.
    EXPECT_NE(definition.find("\r\nWhere is the best pizza?\r\nLuigi's\r\nTony's\r\n"),
              std::string::npos)
        << definition;
    // A vote is the choice number directly followed by the caller's name from the drop file.
    EXPECT_EQ(file("Bestbpiz.vtd"), "1Ada Lovelace\r\n");

    client->close();
    // The limit is well under the default of ten seconds, so a door that notices the closed
    // connection only late fails here.
    EXPECT_EQ(door.wait_for_exit(3000ms), ExitStatus::exited_with(0)) << "at once, on the hang-up";
    const std::vector<std::string> log = lines_of(file("pollwick.log"));
    // An ASSERT, because the two lines are indexed below.
    ASSERT_EQ(log.size(), 2u) << file("pollwick.log");
    EXPECT_NE(
        log[0].find(" start \"Ada Lovelace\" channel socket 5 (DOOR32.SYS comm type 2 socket 5; "
                    "charset cp437: no answer to the probe)"),
        std::string::npos)
        << log[0];
    EXPECT_NE(log[1].find(" end \"Ada Lovelace\" reason carrier lost exit 0"), std::string::npos)
        << log[1];
    EXPECT_EQ(file("door.out"), "") << "nothing on standard output or error";
}

// Debian's telnet client on a pseudo-terminal, as a caller would run it.
TEST_F(TelnetDoor, DebianTelnetClientVotes) {
    testing_support::ScriptedTerminal caller;
    ASSERT_TRUE(caller.start({"telnet", "127.0.0.1", std::to_string(listener.port())}))
        << "Debian's telnet client (apt-get install telnet)";
    DoorProcess door;
    // accept waits for the connection that the telnet program started above is opening.
    ASSERT_TRUE(door.start({POLLWICK_BINARY, "door.cfg"}, dir.path(), listener.accept(), handle));
    ASSERT_TRUE(caller.wait_for_text(prompt));

    auto line = [&](std::string_view waiting_for, std::string_view typed) {
        ASSERT_TRUE(caller.wait_for_text(waiting_for));
        caller.send(typed);
        caller.press(testing_support::Key::enter);
    };
    caller.send("c");
    ASSERT_TRUE(caller.wait_for_text("Enter a brief description of the booth: "));
    caller.send("Best pizza in town");
    // Waiting for the echo first means the row is complete when it is compared. Were the client to
    // echo as well, the keys would show up twice and the exact match would fail.
    ASSERT_TRUE(caller.wait_for_text("Best pizza in town"));
    EXPECT_EQ(caller.screen_row_trimmed(2),
              "Enter a brief description of the booth: Best pizza in town")
        << "each key echoed once, by the door";
    caller.press(testing_support::Key::enter);
    line("Press enter alone to abort.", "Where is the best pizza?");
    line("Choice #1: ", "Luigi's");
    line("Choice #2: ", "Tony's");
    line("Choice #3: ", "");
    for (const char* question : {"add their own choice? (Y/N): ", "remain anonymous? (Y/N): "}) {
        ASSERT_TRUE(caller.wait_for_text(question));
        caller.send("n");
    }
    ASSERT_TRUE(caller.wait_for_text("Save this booth? (Y/N): "));
    caller.send("y");
    ASSERT_TRUE(caller.wait_for_text("vote on this booth now? (Y/N)"));
    caller.send("y");
    line("Cast your vote, or 0 to abort: ", "2");
    ASSERT_TRUE(caller.wait_for_text("view the results now? (Y/N)"));
    caller.send("y");
    ASSERT_TRUE(caller.wait_for_text("100%    Tony's")) << caller.screen_dump();
    line("Press enter to continue.", "");
    ASSERT_TRUE(caller.wait_for_text(prompt));
    caller.send("q");
    EXPECT_EQ(door.wait_for_exit(), ExitStatus::exited_with(0)) << caller.screen_dump();
    // The exit code telnet chooses is left open; only the default status is refused.
    EXPECT_NE(caller.wait_for_exit(), ExitStatus{}) << "telnet saw the door close the connection";
    EXPECT_NE(caller.output().find("Connection closed by foreign host."), std::string::npos);

    EXPECT_EQ(file("booths.dat"), "Best pizza in town\r\nBestbpiz.dat\r\n");
    EXPECT_EQ(file("Bestbpiz.vtd"), "2Ada Lovelace\r\n");
}

// Four nodes, each with its own drop file under one configuration, vote in
// the same booth at the same time.
TEST_F(TelnetDoor, SeveralNodesVoteInOneBoothAtOnce) {
    {
        // The booth is finished and its door has exited before the four nodes start. The author
        // declines to vote, so the vote file later holds the four callers' votes alone.
        TelnetClient* author = nullptr;
        DoorProcess door;
        start(author, door);
        create_booth(*author);
        answer(*author, "vote on this booth now? (Y/N)", "n");
        answer(*author, "Press enter to continue.", "\r");
        answer(*author, prompt, "q");
        ASSERT_EQ(door.wait_for_exit(), ExitStatus::exited_with(0));
    }
    // The shared configuration now points at a directory without a drop file, so each node depends
    // on its own --dropfile option.
    dir.write("door.cfg", door32_config("/nowhere"));
    constexpr int nodes = 4;
    std::vector<TelnetClient*> callers(nodes);
    // DoorProcess can be neither copied nor moved, so the vector is built at its full size and
    // must not grow.
    std::vector<DoorProcess> doors(nodes);
    for (int n = 0; n < nodes; ++n) {
        const std::string node_dir = "node" + std::to_string(n + 1);
        std::filesystem::create_directory(dir / node_dir);
        dir.write(node_dir + "/door32.sys",
                  door32_sys(2, "Caller " + std::to_string(n + 1), n + 1));
        // The path is relative and works because the door changes to the scratch directory before
        // it runs.
        start(callers[n], doors[n], {"--dropfile", node_dir + "/door32.sys"});
    }
    // Each step for every node before the next, so the sessions overlap.
    auto step = [&](std::string_view waiting_for, auto typed) {
        // typed(n) gives each node its own input. The returned string lives until answer returns,
        // so the view passed in stays valid.
        for (int n = 0; n < nodes; ++n) answer(*callers[n], waiting_for, typed(n));
    };
    step(prompt, [](int) { return "v"s; });
    step("Please enter you choice (0 to abort): ", [](int) { return "1\r\n"s; });
    // n % 2 + 1 gives 1, 2, 1, 2 for n from 0 to 3: Callers 1 and 3 take the first choice, Callers
    // 2 and 4 the second.
    step("Cast your vote, or 0 to abort: ", [](int n) { return std::to_string(n % 2 + 1) + "\r"; });
    step("view the results now? (Y/N)", [](int) { return "n"s; });
    step("Press enter to continue.", [](int) { return "\r\0"s; });
    step(prompt, [](int) { return "q"s; });
    for (DoorProcess& door : doors) EXPECT_EQ(door.wait_for_exit(), ExitStatus::exited_with(0));

    std::vector<std::string> votes = lines_of(file("Bestbpiz.vtd"));
    // The order in which the processes write their votes is not fixed, so they are sorted before
    // the comparison. A lost or repeated vote still shows.
    std::sort(votes.begin(), votes.end());
    EXPECT_EQ(votes, (std::vector<std::string>{"1Caller 1\r", "1Caller 3\r", "2Caller 2\r",
                                               "2Caller 4\r"}));
    const std::string log = file("pollwick.log");
    // Searches the whole log rather than fixed lines, because the nodes' entries can come in any
    // order.
    for (int n = 1; n <= nodes; ++n) {
        const std::string caller = "\"Caller " + std::to_string(n) + "\"";
        EXPECT_NE(log.find("node " + std::to_string(n) + " pid "), std::string::npos);
        EXPECT_NE(log.find("end " + caller + " reason quit exit 0"), std::string::npos) << log;
    }
}

struct ChannelCase {
    const char* name;
    // Only the opening line of door.cfg; the test appends the directory and the remaining lines.
    std::string config;
    std::string drop_file_name;
    std::string drop_file;
    std::vector<std::string> options;
    // Whether the door must open with telnet negotiation.
    bool telnet;
    std::string logged; // the start line's channel and reason
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the struct's bytes.
void PrintTo(const ChannelCase& c, std::ostream* os) {
    *os << c.name;
}

class ChannelDecision : public TelnetDoor, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(ChannelDecision, PutsTheCallerOnTheSocket) {
    const ChannelCase& c = GetParam();
    dir.write("door.cfg", c.config + dir.path() + "\nThe Rusty Anchor\nMara Quill\n0\n");
    // Replaces the DOOR32.SYS from SetUp or, in the GAP case, adds DOOR.SYS beside it; the
    // configured format then decides which one counts.
    dir.write(c.drop_file_name, c.drop_file);
    TelnetClient* client = nullptr;
    DoorProcess door;
    start(client, door, c.options);
    ASSERT_TRUE(client->wait_for(prompt));
    // The prompt has already arrived, so the door's opening bytes are in raw. The check works both
    // ways: with telnet off, the negotiation must not appear at the start.
    EXPECT_EQ(client->raw().starts_with(command(will, echo)), c.telnet);
    client->send("q");
    EXPECT_EQ(door.wait_for_exit(), ExitStatus::exited_with(0));
    const std::string log = file("pollwick.log");
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
}

// All three cases must end up on descriptor 5, each for a different logged reason. The case names
// become test names, so they may hold only letters, digits and underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(
    EndToEnd, ChannelDecision,
    ::testing::Values(
        // COM0: and rate 0, as some packages write for a socket caller.
        ChannelCase{"SocketOnTheCommandLine",
                    "GAP\n",
                    "DOOR.SYS",
                    testing_support::local_door_sys(),
                    {"--socket", "5"},
                    true,
                    "channel socket 5 (--socket 5 on the command line; charset cp437: no answer "
                    "to the probe)"},
        ChannelCase{"Door32CommTypeZeroWithStandardInputOnDevNull",
                    "DOOR32\n",
                    "DOOR32.SYS",
                    door32_sys(0, "Ada Lovelace", 1),
                    {},
                    true,
                    "channel socket 5 (DOOR32.SYS socket 5 with standard input on device; charset "
                    "cp437: no answer to the probe)"},
        ChannelCase{"TelnetOff",
                    "DOOR32\n",
                    "DOOR32.SYS",
                    door32_sys(2, "Ada Lovelace", 1),
                    {"--no-telnet"},
                    false,
                    "channel socket 5 raw (DOOR32.SYS comm type 2 socket 5; telnet off by "
                    "--no-telnet; charset cp437: no answer to the probe)"}),
    [](const ::testing::TestParamInfo<ChannelCase>& c) { return std::string(c.param.name); });

} // namespace
} // namespace telnet_e2e
