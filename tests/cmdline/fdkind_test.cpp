// The descriptor probe on real descriptors of each kind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/session/channel_choice.h"
#include "host/fdkind.h"

namespace {

using host::FdKind;

// Descriptors opened for one test, closed with it.
class Descriptors {
  public:
    ~Descriptors() {
        for (int fd : fds_) ::close(fd);
    }
    // Wraps the opening call itself. A failed open is reported but does not stop the test; the -1
    // is recorded too, and closing it merely fails.
    int keep(int fd) {
        EXPECT_GE(fd, 0);
        fds_.push_back(fd);
        return fd;
    }

  private:
    std::vector<int> fds_;
};

TEST(FdKind, RealDescriptors) {
    Descriptors open;
    // O_NOCTTY keeps the test process from gaining a controlling terminal. The terminal side can
    // be opened only after grantpt and unlockpt, hence their order before ptsname.
    int master = open.keep(::posix_openpt(O_RDWR | O_NOCTTY));
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    int terminal = open.keep(::open(::ptsname(master), O_RDWR | O_NOCTTY));
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    open.keep(pipe_ends[0]);
    open.keep(pipe_ends[1]);
    int socket_ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, socket_ends), 0);
    open.keep(socket_ends[0]);
    open.keep(socket_ends[1]);
    int null_device = open.keep(::open("/dev/null", O_RDWR));
    // An array, not a literal, since mkstemp writes the real name into it. Unlinking the file at
    // once leaves nothing behind, while the open descriptor still refers to a regular file.
    char file_name[] = "/tmp/pollwick-fdkind-XXXXXX";
    int file = open.keep(::mkstemp(file_name));
    ::unlink(file_name);
    int directory = open.keep(::open("/", O_RDONLY | O_DIRECTORY));
    // Gives a number that was valid a moment ago. Nothing may be opened between here and the
    // checks, or it would get this number and the closed case would fail.
    int closed = ::dup(null_device);
    ::close(closed);

    const struct {
        const char* name;
        int fd;
        FdKind kind;
    } cases[] = {
        {"pseudo-terminal", terminal, FdKind::terminal},
        {"pipe, read end", pipe_ends[0], FdKind::pipe},
        {"pipe, write end", pipe_ends[1], FdKind::pipe},
        {"socket pair", socket_ends[0], FdKind::socket},
        {"/dev/null", null_device, FdKind::character_device},
        {"regular file", file, FdKind::regular_file},
        {"directory", directory, FdKind::other},
        {"closed", closed, FdKind::closed},
        {"negative", -1, FdKind::closed},
    };
    for (const auto& c : cases) EXPECT_EQ(host::fd_kind(c.fd), c.kind) << c.name;
}

TEST(FdKind, ChannelFactsProbeTheSocketTheCommandLineNames) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    door::CommandLine line;
    line.channel = door::ChannelOption::socket;
    line.socket_fd = ends[1];
    // Asked twice with the same command line, before and after the close: the answer must come
    // from the descriptor's state at each call.
    EXPECT_EQ(door::current_channel_facts(line, "").handle_kind, FdKind::socket);
    ::close(ends[1]);
    EXPECT_EQ(door::current_channel_facts(line, "").handle_kind, FdKind::closed);
    ::close(ends[0]);
}

// In a child, since it changes the process's own standard descriptors.
TEST(FdKind, ClosedStandardDescriptorsAreHeldByDevNull) {
    // Indexed by descriptor number: {true, false, true} closes 0 and 2 and leaves 1 open.
    const struct {
        const char* name;
        std::array<bool, 3> closed;
    } cases[] = {
        {"none closed", {false, false, false}},
        {"input and error closed", {true, false, true}},
        {"all three closed", {true, true, true}},
    };
    for (const auto& c : cases) {
        pid_t pid = ::fork();
        // The child leaves through _exit on every path, so it neither runs the parent's exit
        // handlers nor flushes inherited buffers a second time. The codes tell the failed step: 2
        // for the returned flags, 3 for a descriptor still closed, 4 for a later open landing on 0
        // to 2.
        if (pid == 0) {
            for (int fd = 0; fd < 3; ++fd)
                if (c.closed[fd]) ::close(fd);
            if (host::occupy_closed_standard_descriptors() != c.closed) ::_exit(2);
            // open takes the lowest free number, so a gap left here would go to the next file
            // opened.
            for (int fd = 0; fd < 3; ++fd)
                if (host::fd_kind(fd) == FdKind::closed) ::_exit(3);
            // A file opened afterwards must not take a standard number.
            ::_exit(::open("/dev/null", O_RDONLY) > 2 ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The exit code means something only if the child exited normally, so that is tested
        // first. The message prints the raw status: on Linux, code 2 shows as 512.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << c.name << ": child status " << status;
    }
}

} // namespace
