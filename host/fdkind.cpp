#include "host/fdkind.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace host {

FdKind fd_kind(int fd) {
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) return FdKind::closed;
    // Asked before the character device test, since a terminal is a character device too and would
    // end up there.
    if (::isatty(fd)) return FdKind::terminal;
    if (S_ISFIFO(status.st_mode)) return FdKind::pipe;
    if (S_ISSOCK(status.st_mode)) return FdKind::socket;
    if (S_ISCHR(status.st_mode)) return FdKind::character_device;
    if (S_ISREG(status.st_mode)) return FdKind::regular_file;
    return FdKind::other;
}

// Lower numbers are filled first, so open() hands back the closed one itself;
// no close-on-exec, as a standard descriptor a shell child inherits.
std::array<bool, 3> occupy_closed_standard_descriptors() {
    std::array<bool, 3> closed{};
    // Going upwards matters, as open gives the lowest free number: with 0 and 2 closed, the first
    // open yields 0 and the second 2.
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        closed[fd] = true;
        int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0 && null_fd != fd) {
            ::dup2(null_fd, fd);
            ::close(null_fd);
        }
    }
    return closed;
}

void send_without_delay(int fd) {
    int domain = 0, type = 0;
    socklen_t size = sizeof domain;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0) return;
    size = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) return;
    if (domain != AF_INET && domain != AF_INET6) return;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

std::string_view fd_kind_name(FdKind kind) {
    switch (kind) {
    case FdKind::terminal:
        return "terminal";
    case FdKind::pipe:
        return "pipe";
    case FdKind::socket:
        return "socket";
    case FdKind::character_device:
        return "device";
    case FdKind::regular_file:
        return "file";
    case FdKind::other:
        return "other";
    case FdKind::closed:
        return "closed";
    }
    // Reached only by a value that is none of the enumerators.
    return "other";
}

} // namespace host
