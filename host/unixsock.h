#pragma once
// Unix-domain stream sockets for the sysop's session sockets: a private
// directory, a listener that replaces a stale socket, connections with the
// peer's credentials, and non-blocking transfers.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "host/fd.h"

namespace host {

// Creates path with mode 0700 if missing. False (errno set) when it cannot
// be made, or is not a real directory owned by this user: a symbolic link
// or somebody else's directory is never used.
bool make_private_directory(const std::string& path);

// Listens on path, non-blocking and closed on exec. A socket already there
// that nobody answers on is removed first; a live one is left alone (EADDRINUSE).
Fd listen_unix(const std::string& path);

// A waiting connection, non-blocking, or an empty Fd (EAGAIN when none).
Fd accept_unix(int listener);

// Connects to path (blocking). ECONNREFUSED: nobody listens there.
Fd connect_unix(const std::string& path);

// True when path is a socket that nobody listens on any more.
bool stale_socket(const std::string& path);

// Removes path only if it is a socket, so no other file is ever removed.
bool remove_socket(const std::string& path);

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
};
std::optional<PeerCredentials> peer_credentials(int fd);

// This process's own user and root.
bool trusted_user(uid_t uid);

// What a non-blocking transfer did: bytes moved, 0 for none ready, -1 for
// the end of the connection or an error.
ssize_t receive_some(int fd, std::span<std::uint8_t> into);
ssize_t send_some(int fd, std::string_view bytes);

// Waits until fd is readable or the limit (milliseconds, -1 for none)
// passes; false on a time-out or a signal.
bool wait_readable(int fd, int limit_ms);

} // namespace host
