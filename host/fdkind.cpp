#include "host/fdkind.h"

#include <sys/stat.h>
#include <unistd.h>

namespace host {

FdKind fd_kind(int fd) {
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) return FdKind::closed;
    if (::isatty(fd)) return FdKind::terminal;
    if (S_ISFIFO(status.st_mode)) return FdKind::pipe;
    if (S_ISSOCK(status.st_mode)) return FdKind::socket;
    if (S_ISCHR(status.st_mode)) return FdKind::character_device;
    if (S_ISREG(status.st_mode)) return FdKind::regular_file;
    return FdKind::other;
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
    return "other";
}

} // namespace host
