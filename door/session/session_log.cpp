// The door's session log: a start line and an end line per session.
#include "door/session/session_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "door/comm/comm.h"
#include "door/orb.h"
#include "door/session/application.h"
#include "host/clock.h"
#include "host/cp437.h"
#include "host/fd.h"
#include "host/text.h"

namespace door {
namespace {

// Long enough for any channel the door names; a line stays far below
// PIPE_BUF, so even a FIFO standing at the log's name takes it whole.
constexpr std::size_t text_limit = 200;

// No end line without a start line: in-process tests end sessions they never logged.
bool end_written = true;

class LogFile {
  public:
    // O_NONBLOCK: a FIFO without a reader must not hang the door.
    // O_NOFOLLOW: a link planted at the log's name is never written through.
    LogFile()
        : fd_(::open(session_log_name.data(),
                     O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW,
                     0666)) {}

    // One write, so that lines from other nodes never land inside it, and
    // whole or not at all: a short write to the file (a full disk) is cut
    // back off under the nodes' lock rather than completed, since the rest
    // would no longer be one write. A FIFO takes a line this short whole.
    void append(std::string_view line) const {
        // A FIFO without a reader (ENXIO) is the sysop's choice, not a fault.
        if (!fd_ && errno != ENXIO) report_unwritable_log(session_log_name, errno);
        if (!fd_) return;
        struct stat before {};
        if (::fstat(fd_.get(), &before) != 0) return;
        const bool file = S_ISREG(before.st_mode);
        if (file && !lock()) return;
        if (file && ::fstat(fd_.get(), &before) != 0) return;
        const ssize_t written = host::write_once(fd_.get(), line);
        if (written == static_cast<ssize_t>(line.size())) return;
        const int error = written < 0 ? errno : ENOSPC;
        if (!file) return;
        cut_back(before.st_size);
        report_unwritable_log(session_log_name, error);
    }

  private:
    bool lock() const {
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        return ::fcntl(fd_.get(), F_OFD_SETLKW, &whole) == 0;
    }
    void cut_back(off_t size) const {
        struct stat now {};
        if (::fstat(fd_.get(), &now) == 0 && now.st_size > size)
            host::retry_interrupted([&] { return ::ftruncate(fd_.get(), size); });
    }

    host::Fd fd_;
};

// Keeps the door's errno as it was: a failed log is nobody's business.
class ErrnoKept {
  public:
    ErrnoKept() : saved_(errno) {}
    ~ErrnoKept() { errno = saved_; }
    ErrnoKept(const ErrnoKept&) = delete;
    ErrnoKept& operator=(const ErrnoKept&) = delete;

  private:
    int saved_;
};

std::string clean(std::string_view text, char quote_replacement = '"') {
    std::string plain;
    for (unsigned char c : text.substr(0, text_limit)) {
        if (host::is_control(c))
            plain.push_back('?');
        else if (c == '"')
            plain.push_back(quote_replacement);
        else
            plain.push_back(static_cast<char>(c));
    }
    return host::cp437_to_utf8(plain);
}

std::string caller_name() {
    return clean(std::string_view(OrbUserName, ::strnlen(OrbUserName, sizeof OrbUserName)), '\'');
}

// "1996-12-21 06:12:00 node 1 pid 4242 "
std::string line_head() {
    const host::LocalTime now = host::clock().now();
    char head[96];
    std::snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d node %d pid %ld ", now.year,
                  now.month, now.day, now.hour, now.minute, now.second, int{OrbNode},
                  static_cast<long>(::getpid()));
    return head;
}

void append_line(std::string line) {
    line.push_back('\n');
    LogFile().append(line);
}

LogFailureSink failure_sink = nullptr;
bool failure_reported = false;

void to_stderr_and_syslog(std::string_view message) {
    if (!caller_channel_uses(STDERR_FILENO)) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
        std::fflush(stderr);
    }
    ::syslog(LOG_USER | LOG_ERR, "%.*s", static_cast<int>(message.size()), message.data());
}

std::string working_directory() {
    std::string path(4096, '\0');
    if (::getcwd(path.data(), path.size()) == nullptr) return ".";
    path.resize(std::strlen(path.c_str()));
    return path;
}

} // namespace

void report_unwritable_log(std::string_view log_name, int error) {
    ErrnoKept kept;
    if (std::exchange(failure_reported, true)) return;
    const std::string message = application().name + ": cannot write " +
                                std::string(log_name.substr(0, log_name.find('\0'))) + " in " +
                                working_directory() + ": " + std::strerror(error) +
                                "; the door's logs there are lost until it is fixed";
    (failure_sink ? failure_sink : to_stderr_and_syslog)(message);
}

void set_log_failure_sink(LogFailureSink sink) {
    failure_sink = sink;
    failure_reported = false;
}

void log_session_start(std::string_view channel, std::string_view reason) {
    ErrnoKept kept;
    end_written = false;
    std::string line = line_head() + "start \"" + caller_name() + "\" channel " + clean(channel);
    if (!reason.empty()) line += " (" + clean(reason) + ")";
    append_line(std::move(line));
}

void log_session_note(std::string_view text) {
    ErrnoKept kept;
    append_line(line_head() + "note \"" + caller_name() + "\" " + clean(text));
}

void log_session_end(std::string_view reason, int code) {
    if (std::exchange(end_written, true)) return;
    ErrnoKept kept;
    append_line(line_head() + "end \"" + caller_name() + "\" reason " + clean(reason) + " exit " +
                std::to_string(code));
}

bool startup_failures_logged = false;

void log_startup_failures() {
    startup_failures_logged = true;
}

void log_startup_failure(std::string_view message) {
    if (!startup_failures_logged) return;
    ErrnoKept kept;
    append_line(line_head() + "end \"" + caller_name() +
                "\" reason start refused: " + clean(message) + " exit 1");
}

} // namespace door
