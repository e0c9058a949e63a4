#pragma once
// The door's command line: options for the caller's channel and the drop
// file, taken out wherever they stand, and the positional arguments that
// ReadConfig reads (configuration file, then LOCAL or an IRQ number).
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace door {

enum class ChannelOption { none, stdio, socket, serial, local_console };
// The caller's character set; automatic asks an ANSI caller's terminal.
enum class CharsetOption { automatic, cp437, utf8 };

struct CommandLine {
    ChannelOption channel = ChannelOption::none;
    int socket_fd = -1;        // with --socket
    std::string serial_device; // with --serial
    bool no_telnet = false;
    CharsetOption charset = CharsetOption::automatic;
    std::string dropfile; // empty: the configuration's directory
    std::string sessions; // --sessions: where the session sockets are; empty: not given
    int node = 0;         // --node: the node number, over the drop file's; 0: not given
    bool help = false;
    bool version = false;
    // The program's name and the positional arguments, null-terminated;
    // the strings are the caller's own, so in-place edits reach argv.
    std::vector<char*> arguments{nullptr};

    int argc() const { return static_cast<int>(arguments.size()) - 1; }
    char** argv() { return arguments.data(); }
};

struct ParsedCommandLine {
    CommandLine command_line;
    std::string error; // a whole start-up message; empty when the line is sound
};

// Pure: looks at nothing but the arguments.
ParsedCommandLine parse_command_line(std::span<char* const> arguments);

// The parsed command line, or the end of the program: an error's message and
// exit code 1, the usage or the version and exit code 0.
CommandLine read_command_line(int argc, char** argv);

std::string usage_text(std::string_view program);
std::string version_text();

} // namespace door
