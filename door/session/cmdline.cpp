/*
 * Turns the process arguments into a CommandLine through one table of options. parse_command_line
 * walks the arguments and hands each option to take_option, which finds its table row, settles its
 * value and calls the row's handler. A handler writes to the CommandLine and returns an error
 * text, empty for success; the first error stops the walk. read_command_line wraps this for the
 * running program, ending it on an error or after printing help or version text.
 */
#include "door/session/cmdline.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <utility>

#include "door/session/application.h"
#include "door/session/startup_message.h"

namespace door {
namespace {

std::string failure(std::string_view text) {
    return "\xFE ERROR: " + std::string(text) + "!\a\a\n";
}

// What an option does with its value; gives an error message or nothing.
using Apply = std::string (*)(CommandLine&, std::string_view value);

// One table row. take_option checks takes_value before it calls apply, so handlers of valued
// options never see an empty value.
struct Option {
    std::string_view name; // with its dashes
    bool takes_value;
    Apply apply;
};

// Any second channel option is refused, even a repeat of the same one, because the first has
// already moved channel off none.
std::string choose_channel(CommandLine& line, ChannelOption channel) {
    if (line.channel != ChannelOption::none)
        return failure("Only one of --stdio, --socket, --serial and --local-console may be given");
    line.channel = channel;
    return {};
}

// Accepts decimal digits filling the whole text: "3x" fails as parsing stops before its end, "-1"
// as negative, and an empty or overflowing text through the error code. Zero passes.
std::optional<int> whole_number(std::string_view text) {
    int fd = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
    if (error != std::errc{} || end != text.data() + text.size() || fd < 0) return std::nullopt;
    return fd;
}

std::string take_socket(CommandLine& line, std::string_view value) {
    std::optional<int> fd = whole_number(value);
    if (!fd) return failure("Invalid socket descriptor " + std::string(value));
    line.socket_fd = *fd;
    return choose_channel(line, ChannelOption::socket);
}

std::string take_serial(CommandLine& line, std::string_view value) {
    line.serial_device = value;
    return choose_channel(line, ChannelOption::serial);
}

// An empty dropfile means "not given yet", which works as a duplicate test because take_option
// refuses empty values.
std::string take_dropfile(CommandLine& line, std::string_view value) {
    if (!line.dropfile.empty()) return failure("Option --dropfile given twice");
    line.dropfile = value;
    return {};
}

// A node number as OrbNode holds it: 1 to 32767.
std::string take_node(CommandLine& line, std::string_view value) {
    std::optional<int> node = whole_number(value);
    if (!node || *node < 1 || *node > 32767)
        return failure("Invalid node number " + std::string(value) + " (1 to 32767)");
    line.node = *node;
    return {};
}

// Unlike --dropfile, a repeated --sessions is accepted and the last one wins.
std::string take_sessions(CommandLine& line, std::string_view value) {
    line.sessions = value;
    return {};
}

std::string take_charset(CommandLine& line, std::string_view value) {
    constexpr std::array<std::pair<std::string_view, CharsetOption>, 3> names{{
        {"auto", CharsetOption::automatic},
        {"cp437", CharsetOption::cp437},
        {"utf8", CharsetOption::utf8},
    }};
    // Names match exactly, case included, so "UTF8" is refused.
    for (const auto& [name, charset] : names) {
        if (value != name) continue;
        line.charset = charset;
        return {};
    }
    return failure("Unknown character set " + std::string(value) + " (cp437, utf8 or auto)");
}

std::string take_help(CommandLine& line, std::string_view) {
    line.help = true;
    return {};
}

// The array size must equal the number of rows: a missing row would leave an entry with an empty
// name and a null apply.
constexpr std::array<Option, 12> options{{
    {"--stdio", false,
     [](CommandLine& l, std::string_view) { return choose_channel(l, ChannelOption::stdio); }},
    {"--socket", true, take_socket},
    {"--serial", true, take_serial},
    {"--local-console", false,
     [](CommandLine& l, std::string_view) {
         return choose_channel(l, ChannelOption::local_console);
     }},
    {"--no-telnet", false,
     [](CommandLine& l, std::string_view) {
         l.no_telnet = true;
         return std::string();
     }},
    {"--dropfile", true, take_dropfile},
    {"--sessions", true, take_sessions},
    {"--node", true, take_node},
    {"--charset", true, take_charset},
    {"--help", false, take_help},
    {"-h", false, take_help},
    {"--version", false,
     [](CommandLine& l, std::string_view) {
         l.version = true;
         return std::string();
     }},
}};

const Option* find_option(std::string_view name) {
    for (const Option& option : options)
        if (option.name == name) return &option;
    return nullptr;
}

// A lone "--" and single-dash words other than "-h" are not options. So "--node -5" takes "-5" as
// its value and fails the range check, while "--node --stdio" reports a missing value.
bool is_option(std::string_view argument) {
    return argument == "-h" || (argument.size() > 2 && argument.starts_with("--"));
}

// Takes the option at arguments[at], with its value from "=value" or the
// next argument; at is left on the last argument used.
std::string take_option(CommandLine& line, std::span<char* const> arguments, std::size_t& at) {
    std::string_view argument = arguments[at];
    // Only the first '=' splits, so "--dropfile=a=b" gives the value "a=b". Without one, substr
    // takes the whole argument as the name.
    std::size_t equals = argument.find('=');
    std::string_view name = argument.substr(0, equals);
    const Option* option = find_option(name);
    if (!option) return failure("Unknown option " + std::string(name));
    std::string_view value;
    if (equals != std::string_view::npos) {
        if (!option->takes_value) return failure("Option " + std::string(name) + " takes no value");
        value = argument.substr(equals + 1);
    } else if (option->takes_value && at + 1 < arguments.size() && arguments[at + 1] &&
               !is_option(arguments[at + 1])) {
        value = arguments[++at];
    }
    // Catches both a missing value and an explicit empty one, as in "--node=".
    if (option->takes_value && value.empty())
        return failure("Option " + std::string(name) + " needs a value");
    return option->apply(line, value);
}

} // namespace

ParsedCommandLine parse_command_line(std::span<char* const> arguments) {
    ParsedCommandLine parsed;
    CommandLine& line = parsed.command_line;
    // A new CommandLine already holds the terminating null; it must go before the real arguments
    // are appended.
    line.arguments.clear();
    bool options_end = false;
    for (std::size_t at = 0; at < arguments.size() && arguments[at]; ++at) {
        std::string_view argument = arguments[at];
        // The program's name at index 0 is kept whatever it looks like. The first "--" is dropped,
        // and everything after it is positional.
        if (at > 0 && !options_end && argument == "--") {
            options_end = true;
        } else if (at > 0 && !options_end && is_option(argument)) {
            // May advance at past a separate value. For door --node 3 a.cfg it moves at from 1 to
            // 2, the loop resumes at a.cfg, and argc() ends as 2.
            parsed.error = take_option(line, arguments, at);
            if (!parsed.error.empty()) break;
        } else {
            line.arguments.push_back(arguments[at]);
        }
    }
    // Also reached after an error, so argc() and argv() hold in either case.
    line.arguments.push_back(nullptr);
    return parsed;
}

CommandLine read_command_line(int argc, char** argv) {
    ParsedCommandLine parsed =
        parse_command_line(std::span<char* const>(argv, argc > 0 ? std::size_t(argc) : 0));
    // The message can quote the user's argument, so it goes through "%s" to keep percent signs in
    // it from acting as format directives.
    if (!parsed.error.empty()) startup_failure("%s", parsed.error.c_str());
    const CommandLine& line = parsed.command_line;
    // Errors come first, so --help beside an unknown option still fails; with both flags set, help
    // wins over version.
    if (line.help || line.version) {
        std::string text =
            line.help ? usage_text(argc > 0 ? argv[0] : application().name) : version_text();
        // Longer than a start-up message may be, and plain ASCII.
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        std::exit(0);
    }
    return std::move(parsed.command_line);
}

std::string usage_text(std::string_view program) {
    // Shows only the last path component: "/opt/bbs/door" becomes "door".
    if (std::size_t slash = program.rfind('/'); slash != std::string_view::npos)
        program.remove_prefix(slash + 1);
    return "Usage: " + std::string(program) +
           " [options] CONFIG-FILE [LOCAL | IRQ]\n"
           "  --stdio            the caller is on standard input/output\n"
           "  --socket N         the caller is on open socket descriptor N (telnet)\n"
           "  --serial DEVICE    the caller is on that serial device\n"
           "  --local-console    no caller: a local session\n"
           "  --no-telnet        the socket carries raw bytes\n"
           "  --dropfile PATH    the drop file's directory, or the drop file itself\n"
           "  --sessions DIR     the directory of the session sockets (default sessions)\n"
           "  --node N           this node's number, over what the drop file says\n"
           "  --charset SET      the caller's characters: cp437, utf8 or auto (the default)\n"
           "  -h, --help         this text\n"
           "  --version          the version\n" +
           application().usage_more;
}

std::string version_text() {
    return application().version + "\n";
}

} // namespace door
