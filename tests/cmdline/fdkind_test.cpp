// The descriptor probe on real descriptors of each kind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/channel_choice.h"
#include "host/fdkind.h"

namespace {

using host::FdKind;

// Descriptors opened for one test, closed with it.
class Descriptors {
  public:
    ~Descriptors() {
        for (int fd : fds_) ::close(fd);
    }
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
    char file_name[] = "/tmp/pollwick-fdkind-XXXXXX";
    int file = open.keep(::mkstemp(file_name));
    ::unlink(file_name);
    int directory = open.keep(::open("/", O_RDONLY | O_DIRECTORY));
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
    EXPECT_EQ(door::current_channel_facts(line, "").handle_kind, FdKind::socket);
    ::close(ends[1]);
    EXPECT_EQ(door::current_channel_facts(line, "").handle_kind, FdKind::closed);
    ::close(ends[0]);
}

} // namespace
