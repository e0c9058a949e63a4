// Door start-up and shut-down: command line, configuration file, the local
// logon or the drop file, the sysop's terminal, and the exit routine.
#include "door/startup/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "door/comm/comm.h"
#include "door/comm/stdio_comm.h"
#include "door/comm/telnet_library.h"
#include "door/orb.h"
#include "door/output/status_line.h"
#include "door/session/channel_choice.h"
#include "door/session/cmdline.h"
#include "door/session/drop_files.h"
#include "door/session/line_reader.h"
#include "door/session/session.h"
#include "door/session/session_log.h"
#include "door/session/settings.h"
#include "door/session/startup_message.h"
#include "door/session/wait.h"
#include "door/startup/channel_driver.h"
#include "door/startup/charset_probe.h"
#include "door/watch/registry.h"
#include "door/watch/session_console.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/fd.h"
#include "host/fdkind.h"
#include "host/geometry.h"
#include "host/text.h"
#include "screen/sysop_console.h"
#include "screen/teletype.h"
#include "screen/video.h"
#include "tasker/slice.h"

namespace {

int kept_argc = 0;
char** kept_argv = nullptr;
std::string config_file; // as the command line names it
std::string serial_line; // the configuration's sixth line
bool local_logon_taken = false;

// The console is released before the descriptor it runs on.
struct SysopTerminal {
    host::Fd tty;
    std::unique_ptr<host::Console> console;
};
SysopTerminal sysop;

struct DropFileReader {
    std::string_view keyword;
    void (*read)();
};
constexpr std::array<DropFileReader, 8> drop_file_readers{{
    {"GAP", ReadDoorSys},
    {"PCB", ReadPCBoard},
    {"SF", ReadSFDoors},
    {"RBBS", ReadDorInfo},
    {"WC", ReadCallInfo},
    {"TRIBBS", ReadTriBBS},
    {"WWIV", ReadChainTxt},
    {"DOOR32", ReadDoor32Sys},
}};

// A line of any length from standard input; false at its end with nothing read.
bool read_input_line(std::string& line) {
    line.clear();
    int c = 0;
    while ((c = std::getc(stdin)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    while (!line.empty() && line.back() == '\r') line.pop_back();
    return c == '\n' || !line.empty();
}

void local_logon() {
    door::startup_message("\xFE Local Logon\n");
    std::string name;
    do {
        door::startup_message("\xFE Please enter your name: ");
        if (!read_input_line(name))
            door::startup_failure("\n\xFE ERROR: End of input, no name entered!\a\a\n");
    } while (name.empty() || !door::is_clean_name(name));
    host::copy_field(OrbUserName, name);
    host::copy_field(OrbAlias, OrbUserName);
}

void read_drop_file_of(std::string_view keyword) {
    for (const DropFileReader& reader : drop_file_readers) {
        if (reader.keyword == keyword) {
            reader.read();
            if (const auto problem = door::caller_name_problem())
                door::startup_failure("%s", problem->c_str());
            return;
        }
    }
    door::startup_failure("\xFE Invalid BBS type %s!\a\a\n", std::string(keyword).c_str());
}

void end_with_slash(char (&path)[sizeof doorfilepath]) {
    std::size_t length = std::strlen(path);
    if (length == 0 || path[length - 1] != '/') host::copy_field(path, std::string(path) + '/');
}

// Line 5: decimal digits, blanks around them allowed; an empty line is 0.
std::optional<std::int32_t> locked_rate(std::string_view line) {
    const std::string_view digits = host::trim_blanks(line);
    std::int32_t rate = 0;
    if (digits.empty()) return rate;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), rate);
    if (error != std::errc{} || end != digits.data() + digits.size() || rate < 0)
        return std::nullopt;
    return rate;
}

void take_locked_rate(std::string_view line) {
    const std::optional<std::int32_t> rate = locked_rate(line);
    if (!rate)
        door::startup_failure(
            "\xFE ERROR: Line 5 of %s, the locked rate, is not a number: %s!\a\a\n", gfilename,
            std::string(line).c_str());
    OrbLockedBaudRate = *rate;
}

// NAME=VALUE as the settings from line 7 on are written; no device path
// looks like that.
bool looks_like_setting(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view name = host::trim_blanks(line.substr(0, equals));
    if (name.empty()) return false;
    for (const char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    return true;
}

// A serial line the door drives itself must open: a caller never reaches
// a door idling on a device it could not open.
void require_open_serial_line(const door::Channel& channel, int open_error) {
    if (channel.kind != door::ChannelKind::serial || port_open) return;
    const std::string why = open_error != 0 ? std::string(": ") + std::strerror(open_error) : "";
    if (channel.device == serial_line)
        door::startup_failure("\xFE ERROR: Line 6 of %s: cannot open serial device %s%s!\a\a\n",
                              config_file.c_str(), channel.device.c_str(), why.c_str());
    door::startup_failure("\xFE ERROR: Cannot open serial device %s%s!\a\a\n",
                          channel.device.c_str(), why.c_str());
}

const char* checked(int line, const char* text) {
    if (const auto problem = door::damage_in(door::last_line_facts(), line, gfilename))
        door::startup_failure("%s", problem->c_str());
    return text;
}

// Lines 1-5 of the configuration, each whole and without a NUL or lone CR.
const char* config_line(int line) {
    const char* text = NextLine();
    return checked(line, text);
}

void take_irq_argument(const char* argument) {
    std::int32_t irq = door_number(argument);
    if (irq < 0 || irq > 15) door::startup_failure("\xFE ERROR: Invalid Nonstandard IRQ!\a\a\n");
    OrbNonStandardIRQ = static_cast<std::int16_t>(irq);
}

// Without libtelnet a telnet caller's negotiations would reach the door as
// keys: the session is refused instead.
void require_telnet_library(const door::Channel& channel) {
    if (channel.kind != door::ChannelKind::socket || !channel.telnet) return;
    std::string problem;
    if (door::telnet_library(&problem) == nullptr)
        door::startup_failure("\xFE ERROR: A telnet caller needs libtelnet: %s!\a\a\n",
                              problem.c_str());
}

// The sysop's screen never goes to the caller's channel, which may be the
// controlling terminal itself.
void take_over_terminal() {
    if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO) &&
        !door::caller_channel_uses(STDIN_FILENO)) {
        sysop.console = host::open_terminal_console(STDIN_FILENO, STDOUT_FILENO);
    } else if (host::Fd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
               tty && !door::caller_channel_uses(tty.get())) {
        sysop.console = host::open_terminal_console(tty.get(), tty.get());
        if (sysop.console) sysop.tty = std::move(tty);
    }
    if (!sysop.console) return; // headless
    host::set_console(sysop.console.get());
    if (sysop.console->input_fd() >= 0) host::watch_input(sysop.console->input_fd());
}

void release_terminal() {
    if (!sysop.console) return;
    if (sysop.console->input_fd() >= 0) host::unwatch_input(sysop.console->input_fd());
    host::set_console(nullptr);
    sysop.console.reset();
    sysop.tty.reset();
}

// The sysop who names a channel says a caller is on it, whatever port or
// rate the drop file gave (some packages write COM0: for a socket caller).
void settle_rate(const door::CommandLine& line, const door::Channel& channel) {
    if (line.channel == door::ChannelOption::local_console) OrbBaudRate = 0;
    if (channel.kind != door::ChannelKind::local && OrbBaudRate == 0)
        OrbBaudRate = OrbLockedBaudRate != 0 ? OrbLockedBaudRate : 38400;
}

// A drop file whose port or rate leaves the session local (COM0:, a rate
// that is no number or wraps to 0) on a node without a terminal would run a
// session nobody sees while the caller waits out the idle limit: refused, as
// the line to serve the caller on can only be guessed. A local session the
// sysop asked for has only the terminal to take its keys from.
void refuse_local_session_without_terminal(const door::CommandLine& line,
                                           const door::Channel& channel) {
    if (channel.kind != door::ChannelKind::local || sysop.console) return;
    if (local_logon_taken || line.channel == door::ChannelOption::local_console)
        door::startup_failure(
            "\xFE ERROR: %s needs the sysop's terminal, and the door has none here!\a\a\n",
            local_logon_taken ? "A local logon" : "--local-console");
    door::startup_failure("\xFE ERROR: %s gives no caller's line (port %d, rate %ld) and this node "
                          "has no terminal for a local session!\a\a\n",
                          door::drop_file_name().c_str(), OrbSerialPort,
                          static_cast<long>(OrbBaudRate));
}

// DOOR32.SYS and the command line name no COM port; the driver opens the
// chosen channel whatever port it is given.
int port_to_open(const door::Channel& channel) {
    if (channel.kind == door::ChannelKind::local || OrbSerialPort >= 1) return OrbSerialPort;
    return 1;
}

std::string channel_text(const door::Channel& channel) {
    switch (channel.kind) {
    case door::ChannelKind::stdio:
        return "stdio";
    case door::ChannelKind::socket:
        return "socket " + std::to_string(channel.socket_fd) + (channel.telnet ? "" : " raw");
    case door::ChannelKind::serial:
        return "serial " + channel.device;
    case door::ChannelKind::local:
        break;
    }
    return "local";
}

void log_start(const door::Channel& channel, const std::string& charset) {
    std::string reason = channel.reason;
    if (channel.kind != door::ChannelKind::local && !port_open)
        reason += "; it could not be opened";
    if (channel.kind != door::ChannelKind::local) reason += "; charset " + charset;
    door::log_session_start(channel_text(channel), reason);
}

// The command line's, else the configuration's, else beside the booth files.
std::string sessions_directory(const door::CommandLine& line) {
    if (!line.sessions.empty()) return line.sessions;
    if (const char* setting = OrbSetting("SESSIONS")) return setting;
    return std::string(door::watch::default_sessions_directory);
}

void record_logon_time() {
    host::LocalTime now = host::clock().now();
    timeonh = static_cast<std::uint16_t>(now.hour);
    timeonm = static_cast<std::uint16_t>(now.minute);
    timeons = static_cast<std::uint16_t>(now.second);
}

} // namespace

namespace door {

void set_local_logon(bool local) {
    local_logon_taken = local;
}

void keep_arguments(int argc, char** argv) {
    kept_argc = argc;
    kept_argv = argv;
}

// Standard output and error may be the caller's channel, which must not
// carry the door's own complaints.
void report_window_failure(const char* message) {
    log_session_end(end_reason::out_of_memory, 1);
    if (caller_channel_uses(STDERR_FILENO)) return;
    std::fputs(message, stderr);
    std::fflush(stderr);
}

std::string read_configuration() {
    if (kept_argc < 2)
        startup_failure("\xFE ERROR: Config file name not specified on command line!\a\a\n");
    // Linux names are case-sensitive: the file is opened and named as given.
    host::copy_field(gfilename, kept_argv[1]);
    config_file = gfilename;
    gfile = host::open_stream(kept_argv[1], "r");
    if (!gfile) startup_failure("\xFE ERROR: Unable to open file: %s!\a\a\n", gfilename);

    std::string keyword = config_line(1);
    host::copy_field(doorfilepath, config_line(2));
    host::copy_field(OrbBBSName, config_line(3));
    host::copy_field(OrbSysopName, config_line(4));
    take_locked_rate(config_line(5));
    // An optional sixth line names the caller's serial line.
    serial_line = ReadLine(gfile.get(), gline, sizeof gline) ? checked(6, gline) : "";
    if (looks_like_setting(serial_line))
        startup_failure("\xFE ERROR: Line 6 of %s is the caller's serial device (empty for "
                        "standard input/output), not a setting: %s belongs on line 7 or "
                        "later!\a\a\n",
                        gfilename, serial_line.c_str());
    set_comm_channel(serial_line);
    if (const auto problem = read_settings(gfile.get(), 7, gfilename))
        startup_failure("%s", problem->c_str());
    gfile.reset();
    return keyword;
}

bool known_bbs_type(std::string_view keyword) {
    const std::string upper = host::ascii_upper(keyword);
    for (const DropFileReader& reader : drop_file_readers)
        if (reader.keyword == upper) return true;
    return false;
}

void read_drop_file(std::string_view keyword) {
    end_with_slash(doorfilepath);
    read_drop_file_of(host::ascii_upper(keyword));
}

const std::string& configured_serial_line() {
    return serial_line;
}

void derive_first_name() {
    host::copy_field(OrbUserFirstName, OrbUserName);
    if (char* blank = std::strchr(OrbUserFirstName, ' ')) *blank = '\0';
}

} // namespace door

void ReadConfig() {
    const std::string keyword = door::read_configuration();
    door::log_startup_failures();
    if (kept_argc >= 3 && host::ascii_upper(kept_argv[2]) == "LOCAL") {
        door::set_local_logon(true);
        local_logon();
        return;
    }
    door::read_drop_file(keyword);
}

int OrbLocalLogon() {
    return local_logon_taken ? 1 : 0;
}

void OrbInitialize(int argc, char** argv) {
    const std::array<bool, 3> closed_at_start = host::occupy_closed_standard_descriptors();
    // Static: the arguments kept for ReadConfig point into it.
    static door::CommandLine cl = door::read_command_line(argc, argv);
    door::keep_arguments(cl.argc(), cl.argv());
    door::set_dropfile_override(cl.dropfile);
    detect_multitasker();
    UIInitialize();
    ReadConfig();
    if (cl.node != 0) OrbNode = static_cast<std::int16_t>(cl.node);
    door::derive_first_name();
    door::ChannelFacts facts = door::current_channel_facts(cl, serial_line);
    if (closed_at_start[STDIN_FILENO]) facts.stdin_kind = host::FdKind::closed;
    if (closed_at_start[STDOUT_FILENO]) facts.stdout_kind = host::FdKind::closed;
    const door::Channel channel = door::choose_channel(cl, facts);
    require_telnet_library(channel);
    settle_rate(cl, channel);
    door::use_system_comm_driver();
    door::set_caller_channel(channel);
    OrbDetectFOSSIL();
    if (OrbFOSSIL == 0 && cl.argc() > 2) take_irq_argument(cl.argv()[2]);
    errno = 0;
    OrbCommOpen(port_to_open(channel));
    require_open_serial_line(channel, errno);
    OrbCommSetPort(OrbLockedBaudRate != 0 ? OrbLockedBaudRate : OrbBaudRate, 8, 0, 1);
    take_over_terminal();
    refuse_local_session_without_terminal(cl, channel);
    // Last failure is behind us: from here on the terminal is the door's.
    door::watch::start_watch_point(sessions_directory(cl), channel_text(channel));
    door::install_signal_handlers();
    // The exit list destroys what was made after DoorExit's registration
    // before DoorExit runs; the clock it waits on must already stand.
    host::clock();
    std::atexit(DoorExit);
    screen::set_window_failure_report(door::report_window_failure);
    log_start(channel, door::settle_caller_charset(cl.charset));
    record_logon_time();
    UIFill(1, 1, host::screen_rows, host::screen_columns, ' ',
           palette::attribute(palette::light_grey, palette::black));
    UICursorMove(1, 1);
    DrawStatusLine();
}

void DoorExit() {
    door::log_session_end(door::end_reason::quit, 0);
    OrbSetColor(palette::light_grey, palette::black);
    door::pause(host::Millis(1000));
    OrbCommClose();
    UIFill(1, 1, host::screen_rows, host::screen_columns, ' ',
           palette::attribute(palette::light_grey, palette::black));
    UICursorMove(1, 1);
    UIShow();
    door::watch::stop_watch_point();
    release_terminal();
}
