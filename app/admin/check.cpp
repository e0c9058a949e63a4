// `pollwick check CONFIG [--dropfile PATH]`: what a node started here with
// this configuration would meet, one line per item, before a caller does.
#include "app/admin/check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/admin/check_libraries.h"
#include "app/screens/features.h"
#include "app/screens/pollwick.h"
#include "door/comm/telnet_library.h"
#include "door/orb.h"
#include "door/session/drop_files.h"
#include "door/session/line_reader.h"
#include "door/session/settings.h"
#include "door/session/startup_message.h"
#include "door/startup/startup.h"
#include "door/watch/registry.h"
#include "host/curses_library.h"
#include "host/fd.h"
#include "host/text.h"

namespace check {

namespace {

// Passed by data() to fputs and %s, which need a terminating null; the literal supplies it, a
// cut-out view would not.
constexpr std::string_view usage = "usage: pollwick check CONFIG [--dropfile PATH]\n";

// Both are empty until parse fills them; an empty dropfile means the option was not given, while
// an empty config is refused.
struct Request {
    std::string config;
    std::string dropfile;
};

// An empty problem: the words make a request.
std::string parse(int argc, char** argv, Request& request) {
    // The words start after "check", so index 0 is already an argument and not the program's name.
    for (int i = 0; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--dropfile" || word.starts_with("--dropfile=")) {
            // "--dropfile" has 10 characters, so a longer word that reached this branch has the
            // "=" at index 10 and its value from index 11. "--dropfile=/a" gives "/a";
            // "--dropfile=" gives an empty value, refused below.
            const bool joined = word.size() > 10;
            // Tested before argv[++i] is read, so the index stays inside the words given.
            if (!joined && i + 1 == argc) return "--dropfile needs a path";
            request.dropfile = joined ? word.substr(11) : std::string_view(argv[++i]);
            if (request.dropfile.empty()) return "--dropfile needs a path";
        } else if (word.starts_with("-") && word != "-") {
            // A lone "-" does not come here; it is taken as the configuration's name.
            return "unknown option \"" + std::string(word) + "\"";
        } else if (request.config.empty()) {
            request.config = word;
        } else {
            return "one configuration file only";
        }
    }
    if (request.config.empty()) return "the configuration file is missing";
    return {};
}

// What one step of the door's start-up said, run in a child so that its
// way of failing (a message and exit 1) ends only the child.
struct StepAnswer {
    bool ok = false;
    std::string text; // the facts on success, the door's message on failure
};

// Runs one step in a forked child whose standard output is a pipe, and collects what it prints.
// Door globals the step sets are lost with the child; only the text and the exit status come back,
// so the next step has to read everything again.
StepAnswer in_child(const Request& request, std::string (*step)(const Request&)) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return {false, std::strerror(errno)};
    // Report lines still in stdio's buffer would be copied into the child and flushed there into
    // the pipe, mixing the report with the step's answer.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0) return {false, std::strerror(errno)};
    // The child must not return from here, or two processes would go on writing the report. Either
    // the step ends it with a failure status, or it reaches _exit(0), which skips the exit
    // handlers inherited from the parent.
    if (child == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        const std::string facts = step(request);
        // Written by length and flushed by hand, because _exit does not flush stdio.
        std::fwrite(facts.data(), 1, facts.size(), stdout);
        std::fflush(stdout);
        ::_exit(0);
    }
    ::close(ends[1]);
    // The end of input comes only when no write end is open, which is why the parent closes its
    // own copy first.
    std::string output;
    std::array<char, 4096> block{};
    ssize_t got = 0;
    // Read to the end before waiting: a child blocked on a full pipe would never exit, and waitpid
    // would then wait for ever.
    while ((got = host::retry_interrupted(
                [&] { return ::read(ends[0], block.data(), block.size()); })) > 0)
        output.append(block.data(), static_cast<std::size_t>(got));
    ::close(ends[0]);
    int status = 0;
    host::retry_interrupted([&] { return ::waitpid(child, &status, 0); });
    // A child killed by a signal counts as failed, just as one that exits with 1 does.
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return {ok, ok ? output : door::plain_startup_message(output)};
}

// The command line as the door would be given it.
void keep_command_line(const Request& request) {
    // Static, so the pointers given to keep_arguments outlive this call. They hold until the next
    // call, which assigns config anew and rebuilds argv from it.
    static std::string program = "pollwick";
    static std::string config;
    static std::array<char*, 3> argv{};
    config = request.config;
    // Two words and the closing null, the layout main gets; the count passed below leaves the null
    // out.
    argv = {program.data(), config.data(), nullptr};
    door::keep_arguments(2, argv.data());
    door::set_dropfile_override(request.dropfile);
    features::declare_settings();
}

// The first step, and the base of the two drop file steps. It returns the BBS type in capitals,
// which run prints in the configuration's OK line.
std::string read_configuration(const Request& request) {
    keep_command_line(request);
    const std::string keyword = door::read_configuration();
    // Reading the file does not settle whether its first line names a known type, so that is
    // tested here and ends the child with the door's message.
    if (!door::known_bbs_type(keyword))
        door::startup_failure("\xFE Line 1 of %s: invalid BBS type %s!\n", request.config.c_str(),
                              host::ascii_upper(keyword).c_str());
    return host::ascii_upper(keyword);
}

// Reads the configuration again, since this child has nothing of what the earlier one read, and
// then the drop file it leads to. The facts come from the globals the door fills.
std::string read_drop_file(const Request& request) {
    const std::string keyword = read_configuration(request);
    door::read_drop_file(keyword);
    std::array<char, 512> facts{};
    // A longer line is cut to 511 characters and still ends in a null, so returning it as a string
    // is sound.
    std::snprintf(facts.data(), facts.size(),
                  "%s read: caller \"%s\", security level %d, node %d, %s, %s", gfilename,
                  OrbUserName, int{OrbSecurityLevel}, int{OrbNode},
                  OrbAnsiColor ? "ANSI" : "plain text",
                  OrbBaudRate == 0 ? "a local session (port or rate 0)" : "a remote caller");
    return facts.data();
}

// "telnet" when the drop file puts the caller on a telnet socket, as the
// door's channel choice reads it; empty otherwise.
std::string telnet_caller(const Request& request) {
    // A third child repeats both reads, because the transport found by read_drop_file's child
    // ended with it. The answer is one word or nothing, as text is all that in_child brings back.
    door::read_drop_file(read_configuration(request));
    const auto& door32 = door::door32_transport();
    return door32 && door32->comm_type == 2 ? "telnet" : "";
}

// ---- The report ---------------------------------------------------------------

struct Report {
    // Cleared by fault alone and never set again, so one fault anywhere makes run return 1; notes
    // leave it as it is.
    bool all_well = true;
    void ok(std::string_view item, std::string_view detail) {
        std::printf("%.*s: OK (%.*s)\n", static_cast<int>(item.size()), item.data(),
                    static_cast<int>(detail.size()), detail.data());
    }
    void fault(std::string_view item, std::string_view problem, std::string_view fix) {
        all_well = false;
        std::printf("%.*s: %.*s. Fix: %.*s.\n", static_cast<int>(item.size()), item.data(),
                    static_cast<int>(problem.size()), problem.data(), static_cast<int>(fix.size()),
                    fix.data());
    }
    // Worth knowing, but this node starts and serves its caller.
    void note(std::string_view item, std::string_view detail) {
        std::printf("%.*s: NOTE (%.*s)\n", static_cast<int>(item.size()), item.data(),
                    static_cast<int>(detail.size()), detail.data());
    }
    // Prints a Finding in the form its verdict calls for; its fix is used for a fault and ignored
    // otherwise.
    void tell(std::string_view item, const Finding& finding) {
        if (finding.verdict == Verdict::ok)
            ok(item, finding.text);
        else if (finding.verdict == Verdict::note)
            note(item, finding.text);
        else
            fault(item, finding.text, finding.fix);
    }
};

// Loaded as the door loads them, so a missing one is met here first.
void check_libraries(Report& report, bool for_telnet_caller) {
    std::string problem;
    // A null pointer means the library did not load, and problem then holds the reason that the
    // finding quotes.
    const bool telnet = door::telnet_library(&problem) != nullptr;
    report.tell("library libtelnet", telnet_finding(telnet, problem, for_telnet_caller));
    // Emptied so that a reason left by libtelnet cannot turn up in the line on ncursesw.
    problem.clear();
    const bool curses = host::curses_library(&problem) != nullptr;
    report.tell("library ncursesw", curses_finding(curses, problem));
}

// Used for the report's wording only; the check itself opens a relative name. If getcwd fails, "."
// stands in.
std::string working_directory() {
    std::string path(4096, '\0');
    if (::getcwd(path.data(), path.size()) == nullptr) return ".";
    // getcwd leaves a null after the path and the string is still 4096 long, so it is cut at that
    // null.
    path.resize(std::strlen(path.c_str()));
    return path;
}

// A second open description of the same file must see the first one's OFD
// lock: that is what keeps the nodes' writes apart.
std::string lock_problem(int fd, const char* name) {
    // Takes a write lock through fd and asks through a second open of the same name whether that
    // lock is seen. The zeroed fields matter: l_start 0 with l_len 0 covers the whole file, and
    // OFD commands demand l_pid 0.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &whole) != 0)
        return std::string("the file system gives no locks (") + std::strerror(errno) + ")";
    // A dup of fd would share its open description, and OFD locks never conflict within one. Only
    // a separate open stands for another node, so the file must still have its name here.
    const host::Fd other(::open(name, O_RDWR | O_CLOEXEC));
    // F_OFD_GETLK asks whether this write lock could be placed. It changes l_type to F_UNLCK if
    // nothing is in the way, which here means the first lock went unseen.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (!other || ::fcntl(other.get(), F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK)
        return "the file system takes locks but does not keep nodes apart with them";
    return {};
}

// Tries what the nodes need by doing it: creates a file in the working directory, writes to it,
// locks it, and removes it before reporting.
void check_booth_directory(Report& report) {
    const std::string item = "booth directory " + working_directory();
    char name[64];
    // The process number keeps two checks running at once from using the same name.
    std::snprintf(name, sizeof name, ".pollwick-check-%ld", static_cast<long>(::getpid()));
    // O_EXCL makes the open fail if the name exists, so an existing file is neither written to nor
    // unlinked below.
    const host::Fd fd(::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        report.fault(item, std::string("cannot create a file in it: ") + std::strerror(errno),
                     "start the door in a directory its user may write (chown or chmod it)");
        return;
    }
    // Both results are kept and judged after the unlink, so that no outcome leaves the file
    // behind. The lock test has to come before the unlink, as it opens the file by name.
    const bool written = host::write_all(fd.get(), std::string_view("check\n"));
    const std::string locks = lock_problem(fd.get(), name);
    ::unlink(name);
    if (!written)
        report.fault(item, "cannot write a file in it", "free space or lift the quota");
    else if (!locks.empty())
        report.fault(item, locks,
                     "keep the booth files on a local file system, or on NFS with locking on");
    else
        report.ok(item, "writable, OFD locks work");
}

// Line 6 opens only once a remote caller is on it; here it is looked at.
void check_serial_line(Report& report, const std::string& device) {
    if (device.empty()) return;
    const std::string item = "serial device " + device + " (line 6)";
    // The type is looked at before the open, so a plain file is named as such. The open then uses
    // O_NONBLOCK, so as not to wait for a carrier on the line, and O_NOCTTY, so the device does
    // not become this process's controlling terminal.
    struct stat status {};
    if (::stat(device.c_str(), &status) != 0)
        report.fault(item, std::strerror(errno),
                     "name the caller's serial device, or leave line 6 empty for standard "
                     "input/output");
    else if (!S_ISCHR(status.st_mode))
        report.fault(item, "not a character device", "name a device such as /dev/ttyS0");
    else if (const host::Fd fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
             !fd)
        report.fault(item, std::string("cannot be opened: ") + std::strerror(errno),
                     "give the door's user access to it (the dialout group)");
    else
        report.ok(item, "a character device the door can open");
}

void check_sessions_directory(Report& report, const std::string& path) {
    const std::string item = "sessions directory " + path;
    struct stat status {};
    // lstat does not follow a symbolic link, so a link is reported as not a directory even when it
    // leads to one.
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT)
            report.ok(item, "not there yet: the first session makes it, mode 0700");
        else
            report.fault(item, std::strerror(errno), "make it a directory the door's user owns");
        return;
    }
    // Type, owner and mode are tested in that order and the first that fails is reported, so
    // mending one may bring up the next.
    if (!S_ISDIR(status.st_mode)) {
        report.fault(item, "not a directory", "remove what stands there, or set SESSIONS=DIR");
    } else if (status.st_uid != ::geteuid()) {
        report.fault(item, "owned by user " + std::to_string(status.st_uid) + ", not by this one",
                     "chown it to the user the door runs as, or run the door as its owner");
    } else if ((status.st_mode & 077) != 0) {
        // Mode 750 comes here, since 0750 & 077 is 050; 700 gives 0 and passes. The text shows the
        // three permission digits, as chmod takes them.
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(status.st_mode & 0777));
        report.fault(item, std::string("mode ") + mode + ": other users can see the sessions",
                     "chmod 700 " + path);
    } else {
        report.ok(item, "owned by this user, mode 0700");
    }
}

// Puts a space between the letters for the messages: "AB" becomes "A B".
std::string letters_text(std::string_view letters) {
    std::string text;
    for (const char letter : letters) {
        if (!text.empty()) text += ' ';
        text += letter;
    }
    return text;
}

// What is in a but not in b.
std::string missing(std::string_view a, std::string_view b) {
    // Keeps the order of a. check_screen calls it both ways round, to find what a screen lacks and
    // what it shows too much.
    std::string out;
    for (const char c : a)
        if (b.find(c) == std::string_view::npos) out += c;
    return out;
}

// A file that cannot be opened gives no bytes, the same as an empty one; check_screen tests the
// open first so it can tell them apart.
std::string file_bytes(const char* name) {
    std::string bytes;
    host::FilePtr file = host::open_stream(name, "rb");
    if (!file) return bytes;
    std::array<char, 4096> block{};
    std::size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), file.get())) > 0)
        bytes.append(block.data(), got);
    return bytes;
}

// Compares the keys a menu file shows with those the settings offer. run calls it once for each of
// the two file names.
void check_screen(Report& report, const char* name, const features::Features& set) {
    const std::string item = std::string("menu screen ") + name;
    // No file is a sound set-up, so it is reported as OK and not as a fault.
    if (::access(name, F_OK) != 0) {
        report.ok(item, "none: the built-in menu is shown");
        return;
    }
    if (!host::open_stream(name, "rb")) {
        report.fault(item, std::string("cannot be read: ") + std::strerror(errno),
                     "make it a readable file, or remove it for the built-in menu");
        return;
    }
    // With made-up letters: if the settings offer A, B and C, of which C is not in the default
    // menu, and the file shows A and D, then lacking is "BC", extra is "D" and of_settings is "C".
    const std::string offered = menu_letters(set);
    const std::string shown = menu_letters_shown(file_bytes(name));
    const std::string lacking = missing(offered, shown);
    const std::string extra = missing(shown, offered);
    // menu_letters({}) is the menu with default features, so what remains are the lacking keys
    // that a setting turned on.
    const std::string of_settings = missing(lacking, menu_letters({}));
    // One line per screen, the gravest first: a key from a setting makes the door drop the file, a
    // default key is merely not shown, and an extra one offers what is not there. In the example
    // above, only C is reported until it is mended.
    if (!of_settings.empty())
        report.fault(item,
                     "lacks " + letters_text(of_settings) +
                         ", which the settings turn on, so the built-in menu is shown instead",
                     "add a line such as [" + of_settings.substr(0, 1) + "] for each");
    else if (!lacking.empty())
        report.fault(item, "does not show " + letters_text(lacking) + ", which callers may type",
                     "add a line such as [" + lacking.substr(0, 1) + "] for each");
    else if (!extra.empty())
        report.fault(item, "shows " + letters_text(extra) + ", which no setting here turns on",
                     "remove those lines, or set CLOSING=YES or WITHDRAW=YES");
    else
        report.ok(item, "shows " + letters_text(shown) + ", the keys the settings turn on");
}

} // namespace

// The configuration and drop file are first tried in children, where a failure ends no more than
// the child. Libraries and directories are checked whatever came of that, so one run shows as many
// faults as it can.
int run(int argc, char** argv) {
    Request request;
    if (argc == 1 && (std::string_view(argv[0]) == "--help" || std::string_view(argv[0]) == "-h"))
        return std::fputs(usage.data(), stdout) >= 0 ? 0 : 1;
    if (const std::string problem = parse(argc, argv, request); !problem.empty()) {
        std::fprintf(stderr, "pollwick check: %s\n%s", problem.c_str(), usage.data());
        return 2;
    }
    Report report;
    const std::string item = "configuration " + request.config;
    const StepAnswer config = in_child(request, read_configuration);
    // Stays false when the drop file could not be read, so a missing libtelnet is then a note and
    // not a fault.
    bool for_telnet_caller = false;
    if (!config.ok) {
        report.fault(item, config.text, "mend what it names (pollwick(1), CONFIGURATION FILE)");
    } else {
        report.ok(item, "BBS type " + config.text + ", every line and setting taken");
        const StepAnswer drop = in_child(request, read_drop_file);
        if (drop.ok)
            report.ok("drop file", drop.text);
        else
            report.fault("drop file", drop.text,
                         "point line 2 or --dropfile at where the BBS writes it for this node");
        // Asked only after the drop file was read well, as the step reads it again and would fail
        // in the same way.
        if (drop.ok) for_telnet_caller = in_child(request, telnet_caller).text == "telnet";
    }
    check_libraries(report, for_telnet_caller);
    check_booth_directory(report);
    // The settings, now known to be sound, for the items that depend on them.
    features::Features set;
    // The default stands if the configuration is bad or has no SESSIONS setting.
    std::string sessions(door::watch::default_sessions_directory);
    if (config.ok) {
        // Now read in this process, since the children took their globals with them. A failure
        // here would end the check itself, hence the condition that a child got through it first.
        keep_command_line(request);
        door::read_configuration();
        features::take_settings();
        set = features::current;
        if (const char* value = OrbSetting("SESSIONS")) sessions = value;
        check_serial_line(report, door::configured_serial_line());
    }
    // After a bad configuration these three still run, with the default directory and the default
    // features.
    check_sessions_directory(report, sessions);
    check_screen(report, "menu.scr", set);
    check_screen(report, "menu.txt", set);
    return report.all_well ? 0 : 1;
}

} // namespace check
