/*
 * Sets up Unix-domain stream sockets and moves bytes over them. Listening tries the path first; if
 * it is taken, a trial connection tells whether a listener still answers, and a dead socket is
 * removed before a second and last try. Accepted connections and transfers do not block, while
 * connecting does. A function that makes a descriptor returns an empty one on failure.
 */
#include "host/unixsock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace host {
namespace {

// False when the path does not fit a socket address.
bool socket_address(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The path and its closing zero must fit: 107 bytes at most on Linux, where the array has 108.
    // An empty path would start with a zero byte, which Linux takes as an abstract name.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

Fd new_socket(int flags) {
    return Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0));
}

bool bind_and_listen(int fd, const sockaddr_un& address) {
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
           ::listen(fd, 8) == 0;
}

} // namespace

bool make_private_directory(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return false;
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        errno = EPERM;
        return false;
    }
    return true;
}

Fd listen_unix(const std::string& path) {
    sockaddr_un address{};
    if (!socket_address(path, address)) return Fd();
    Fd fd = new_socket(SOCK_NONBLOCK);
    if (!fd) return Fd();
    if (bind_and_listen(fd.get(), address)) return fd;
    // errno is read before the calls that change it. A failed bind leaves the socket unbound, so
    // it can be used again once the path is free.
    if (errno != EADDRINUSE || !stale_socket(path) || !remove_socket(path)) return Fd();
    if (!bind_and_listen(fd.get(), address)) return Fd();
    return fd;
}

// Linux builds a whole socket before accept4 finds the queue empty, a
// cost paid on every key when the door looks for watchers; a poll is cheap.
Fd accept_unix(int listener) {
    if (!wait_readable(listener, 0)) {
        errno = EAGAIN;
        return Fd();
    }
    return Fd(retry_interrupted(
        [&] { return ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); }));
}

Fd connect_unix(const std::string& path) {
    sockaddr_un address{};
    if (!socket_address(path, address)) return Fd();
    Fd fd = new_socket(0);
    if (!fd) return Fd();
    if (retry_interrupted([&] {
            return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        }) != 0)
        return Fd();
    return fd;
}

bool stale_socket(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return false;
    // A probe that connects shows a live listener. Failures other than a refused connection, such
    // as a lack of permission, prove nothing and leave the socket alone.
    Fd probe = connect_unix(path);
    return !probe && errno == ECONNREFUSED;
}

bool remove_socket(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return false;
    return ::unlink(path.c_str()) == 0;
}

std::optional<PeerCredentials> peer_credentials(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return std::nullopt;
    return PeerCredentials{credentials.pid, credentials.uid};
}

bool trusted_user(uid_t uid) {
    return uid == 0 || uid == ::geteuid();
}

ssize_t receive_some(int fd, std::span<std::uint8_t> into) {
    ssize_t got =
        retry_interrupted([&] { return ::recv(fd, into.data(), into.size(), MSG_DONTWAIT); });
    // recv returns 0 at the end of the connection, which falls through to -1, as 0 means here that
    // nothing is waiting. So into must not be empty.
    if (got > 0) return got;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return -1;
}

ssize_t send_some(int fd, std::string_view bytes) {
    ssize_t put = retry_interrupted(
        [&] { return ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL); });
    if (put >= 0) return put;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
}

bool wait_readable(int fd, int limit_ms) {
    pollfd readable{fd, POLLIN, 0};
    // poll reports hang-ups and errors unasked, so a closed connection counts as readable and the
    // next read tells the end.
    return ::poll(&readable, 1, limit_ms) > 0;
}

} // namespace host
