// Door start-up and shut-down: command line, configuration file, the local
// logon or the drop file, the sysop's terminal, and the exit routine.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "door/door.h"
#include "door/stdio_comm.h"
#include "host/console.h"
#include "host/cp437.h"
#include "screen/lowlevel.h"
#include "tasker/slice.h"

namespace {

int kept_argc = 0;
char** kept_argv = nullptr;

class Descriptor {
  public:
    constexpr Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

// The console is released before the descriptor it runs on.
struct SysopTerminal {
    Descriptor tty;
    std::unique_ptr<host::Console> console;
};
SysopTerminal sysop;

struct DropFileReader {
    std::string_view keyword;
    void (*read)();
};
constexpr std::array<DropFileReader, 7> drop_file_readers{{
    {"GAP", ReadDoorSys},
    {"PCB", ReadPCBoard},
    {"SF", ReadSFDoors},
    {"RBBS", ReadDorInfo},
    {"WC", ReadCallInfo},
    {"TRIBBS", ReadTriBBS},
    {"WWIV", ReadChainTxt},
}};

constexpr unsigned char upper(unsigned char c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

std::string upper_copy(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(upper(static_cast<unsigned char>(c)));
    return out;
}

// Cuts to the field's size rather than overrunning it.
template <std::size_t N> void copy_field(char (&field)[N], std::string_view text) {
    std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// Code page 437 bytes as they are for a log or a pipe; a terminal gets the
// glyphs, while control bytes (bells, line feeds) stay what they are.
void write_cp437(std::string_view text) {
    std::string out;
    if (!::isatty(STDOUT_FILENO)) {
        out = text;
    } else {
        for (unsigned char c : text) {
            if (c < 0x80)
                out.push_back(static_cast<char>(c));
            else
                out += host::cp437_to_utf8(std::string_view(reinterpret_cast<const char*>(&c), 1));
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

void vmessage(const char* format, std::va_list arguments) {
    std::array<char, 1024> text{};
    int length = std::vsnprintf(text.data(), text.size(), format, arguments);
    if (length < 0) return;
    write_cp437(std::string_view(text.data(), std::min<std::size_t>(length, text.size() - 1)));
}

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
    } while (name.empty());
    copy_field(OrbUserName, name);
    copy_field(OrbAlias, OrbUserName);
}

// A directory opens as a stream on Linux but cannot be read as one.
FilePtr open_text_file(const char* name) {
    FilePtr file(std::fopen(name, "r"));
    struct stat status {};
    if (file && ::fstat(::fileno(file.get()), &status) == 0 && S_ISDIR(status.st_mode))
        file.reset();
    return file;
}

void read_drop_file(std::string_view keyword) {
    for (const DropFileReader& reader : drop_file_readers) {
        if (reader.keyword == keyword) {
            reader.read();
            return;
        }
    }
    door::startup_failure("\xFE Invalid BBS type %s!\a\a\n", std::string(keyword).c_str());
}

void end_with_slash(char (&path)[sizeof doorfilepath]) {
    std::size_t length = std::strlen(path);
    if (length == 0 || path[length - 1] != '/') copy_field(path, std::string(path) + '/');
}

void take_irq_argument(const char* argument) {
    std::int32_t irq = door_number(argument);
    if (irq < 0 || irq > 15) door::startup_failure("\xFE ERROR: Invalid Nonstandard IRQ!\a\a\n");
    OrbNonStandardIRQ = static_cast<std::int16_t>(irq);
}

// The sysop's screen never goes to the caller's channel, which may be the
// controlling terminal itself.
void take_over_terminal() {
    if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO) &&
        !door::caller_channel_uses(STDIN_FILENO)) {
        sysop.console = host::open_terminal_console(STDIN_FILENO, STDOUT_FILENO);
    } else if (Descriptor tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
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

void record_logon_time() {
    host::LocalTime now = host::clock().now();
    timeonh = static_cast<std::uint16_t>(now.hour);
    timeonm = static_cast<std::uint16_t>(now.minute);
    timeons = static_cast<std::uint16_t>(now.second);
}

} // namespace

namespace door {

void startup_message(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    vmessage(format, arguments);
    va_end(arguments);
}

void startup_failure(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    vmessage(format, arguments);
    va_end(arguments);
    std::exit(1);
}

void keep_arguments(int argc, char** argv) {
    kept_argc = argc;
    kept_argv = argv;
}

void derive_first_name() {
    copy_field(OrbUserFirstName, OrbUserName);
    if (char* blank = std::strchr(OrbUserFirstName, ' ')) *blank = '\0';
}

} // namespace door

void ReadConfig() {
    if (kept_argc < 2)
        door::startup_failure("\xFE ERROR: Config file name not specified on command line!\a\a\n");
    copy_field(gfilename, kept_argv[1]);
    gfile = open_text_file(kept_argv[1]);
    if (!gfile) door::startup_failure("\xFE ERROR: Unable to open file: %s!\a\a\n", gfilename);

    std::string keyword = NextLine();
    copy_field(doorfilepath, NextLine());
    copy_field(OrbBBSName, NextLine());
    copy_field(OrbSysopName, NextLine());
    OrbLockedBaudRate = door_number(NextLine());
    // An optional sixth line names the caller's channel; without it the caller is on standard I/O.
    door::set_comm_channel(ReadLine(gfile.get(), gline, sizeof gline) ? gline : "");
    gfile.reset();

    if (kept_argc >= 3 && upper_copy(kept_argv[2]) == "LOCAL") {
        local_logon();
        return;
    }
    end_with_slash(doorfilepath);
    read_drop_file(upper_copy(keyword));
}

void OrbInitialize(int argc, char** argv) {
    door::keep_arguments(argc, argv);
    detect_multitasker();
    UIInitialize();
    ReadConfig();
    door::derive_first_name();
    door::use_system_comm_driver();
    OrbDetectFOSSIL();
    if (OrbFOSSIL == 0 && argc > 2) take_irq_argument(argv[2]);
    OrbCommOpen(OrbSerialPort);
    OrbCommSetPort(OrbLockedBaudRate != 0 ? OrbLockedBaudRate : OrbBaudRate, 8, 0, 1);
    // Last failure is behind us: from here on the terminal is the door's.
    take_over_terminal();
    door::install_signal_handlers();
    // The exit list destroys what was made after DoorExit's registration
    // before DoorExit runs; the clock it waits on must already stand.
    host::clock();
    std::atexit(DoorExit);
    record_logon_time();
    UIFill(1, 1, 25, 80, ' ', 7);
    UICursorMove(1, 1);
    DrawStatusLine();
}

void DoorExit() {
    OrbSetColor(7, 0);
    door::pause(host::Millis(1000));
    OrbCommClose();
    UIFill(1, 1, 25, 80, ' ', 7);
    UICursorMove(1, 1);
    UIShow();
    release_terminal();
}
