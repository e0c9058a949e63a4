#include "host/stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "host/signals.h"

namespace host {
namespace {

// How often a stalled write looks again at the signals: a signal that lands
// between the look and the wait would otherwise go unseen for the whole limit.
constexpr Millis stall_step{250};

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
    bool operator==(const Identity&) const = default;
};

// A terminal is known by its device number, which /dev/tty's own inode
// does not tell: the kernel is asked which terminal stands behind it.
Identity identity(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return {};
    if (S_ISCHR(status.st_mode)) {
        unsigned int device = 0;
        if (::ioctl(fd, TIOCGDEV, &device) == 0) return {static_cast<dev_t>(device), 0, true};
        return {status.st_rdev, 0, true};
    }
    return {status.st_dev, status.st_ino, true};
}

bool is_socket(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

IoStatus failure_status(int error) {
    return error == EAGAIN || error == EWOULDBLOCK ? IoStatus::would_block : IoStatus::closed;
}

} // namespace

bool same_file(int a, int b) {
    Identity first = identity(a);
    return first.known && first == identity(b);
}

void detach_descriptor(int fd) {
    int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) {
        ::close(fd);
        return;
    }
    if (null_fd != fd) {
        while (::dup2(null_fd, fd) < 0 && errno == EINTR) {
        }
        ::close(null_fd);
    }
}

Stream::SavedFlags::SavedFlags(int fd) : fd_(fd), flags_(::fcntl(fd, F_GETFL)) {}

Stream::SavedFlags::~SavedFlags() {
    if (flags_ >= 0) ::fcntl(fd_, F_SETFL, flags_);
}

void Stream::SavedFlags::set_non_blocking() const {
    if (flags_ >= 0) ::fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
}

Stream::Stream(int in_fd, int out_fd)
    : in_fd_(in_fd), out_fd_(out_fd), socket_(is_socket(in_fd) && is_socket(out_fd)),
      split_(!same_file(in_fd, out_fd)) {
    if (socket_) return;
    in_flags_.emplace(in_fd_);
    if (out_fd_ != in_fd_) out_flags_.emplace(out_fd_);
    in_flags_->set_non_blocking();
    if (out_flags_) out_flags_->set_non_blocking();
}

Stream::~Stream() = default;

IoResult Stream::read_some(std::span<std::uint8_t> into) {
    for (;;) {
        ssize_t n = socket_ ? ::recv(in_fd_, into.data(), into.size(), MSG_DONTWAIT)
                            : ::read(in_fd_, into.data(), into.size());
        if (n > 0) return {static_cast<std::size_t>(n), IoStatus::done};
        if (n == 0) return {0, into.empty() ? IoStatus::done : IoStatus::closed};
        if (errno != EINTR) return {0, failure_status(errno)};
    }
}

IoResult Stream::write_some(std::span<const std::uint8_t> bytes) {
    return write_some(bytes, {});
}

IoResult Stream::write_some(std::span<const std::uint8_t> first,
                            std::span<const std::uint8_t> second) {
    std::array<iovec, 2> pieces{{{const_cast<std::uint8_t*>(first.data()), first.size()},
                                 {const_cast<std::uint8_t*>(second.data()), second.size()}}};
    const int count = second.empty() ? 1 : 2;
    msghdr message{};
    message.msg_iov = pieces.data();
    message.msg_iovlen = static_cast<std::size_t>(count);
    // One piece to a socket goes by send, which has no message to read in.
    for (;;) {
        ssize_t n = !socket_ ? ::writev(out_fd_, pieces.data(), count)
                    : count == 1
                        ? ::send(out_fd_, first.data(), first.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                        : ::sendmsg(out_fd_, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) return {static_cast<std::size_t>(n), IoStatus::done};
        if (n == 0)
            return {0, first.empty() && second.empty() ? IoStatus::done : IoStatus::would_block};
        if (errno != EINTR) return {0, failure_status(errno)};
    }
}

WriteEnd Stream::write_all(std::span<const std::uint8_t> bytes, Millis stall_limit) {
    return write_all(bytes, {}, stall_limit);
}

WriteEnd Stream::write_all(std::span<const std::uint8_t> first,
                           std::span<const std::uint8_t> second, Millis stall_limit) {
    // The clock is read only once a write would block: nearly every write
    // goes out whole at the first try.
    std::optional<Millis> last_progress;
    while (!first.empty() || !second.empty()) {
        if (first.empty()) std::swap(first, second);
        IoResult result = write_some(first, second);
        if (result.status == IoStatus::closed) return WriteEnd::closed;
        if (result.bytes > 0) {
            const std::size_t from_first = std::min(result.bytes, first.size());
            first = first.subspan(from_first);
            second = second.subspan(result.bytes - from_first);
            last_progress.reset();
            continue;
        }
        if (hangup_signalled()) return WriteEnd::interrupted;
        const Millis now = clock().since_start();
        if (!last_progress) last_progress = now;
        Millis stalled = now - *last_progress;
        if (stalled >= stall_limit) return WriteEnd::stalled;
        clock().wait_for_output(out_fd_, std::min(stall_limit - stalled, stall_step));
    }
    return WriteEnd::sent;
}

StreamPoll Stream::poll_now() {
    // One socket answers for itself: its receive tells data, none or the end.
    if (socket_ && !split_) return {.readable = true};
    std::array<pollfd, 2> fds{{{in_fd_, POLLIN | POLLRDHUP, 0}, {out_fd_, 0, 0}}};
    const nfds_t count = split_ ? 2 : 1;
    int ready = 0;
    do ready = ::poll(fds.data(), count, 0);
    while (ready < 0 && errno == EINTR);
    StreamPoll result;
    if (ready <= 0) return result;
    result.readable = (fds[0].revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
    result.hung_up = split_ && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    return result;
}

// A socket stays open, shut down, for the package that handed it over; its
// far side sees the end either way.
void Stream::hang_up() {
    if (socket_) {
        ::shutdown(in_fd_, SHUT_RDWR);
        return;
    }
    out_flags_.reset();
    in_flags_.reset();
    detach_descriptor(in_fd_);
    if (out_fd_ != in_fd_) detach_descriptor(out_fd_);
}

bool Stream::refers_to(int fd) const {
    return same_file(fd, in_fd_) || same_file(fd, out_fd_);
}

RawMode::RawMode(int fd) : fd_(fd) {
    if (!::isatty(fd) || ::tcgetattr(fd, &saved_) != 0) return;
    termios raw = saved_;
    // Flow control off too: the kernel would otherwise swallow a caller's
    // Ctrl-S and Ctrl-Q and stop output beneath the door.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | INPCK | IUCLC | IXON | IXANY | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    // One byte at a time; with the descriptor non-blocking an empty read is
    // EAGAIN, never a zero that would look like the end of the line.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    arm_line_restore(fd_, saved_);
    if (::tcsetattr(fd_, TCSANOW, &raw) != 0) {
        disarm_line_restore();
        return;
    }
    active_ = true;
}

void RawMode::restore() {
    if (!active_) return;
    active_ = false;
    ::tcsetattr(fd_, TCSANOW, &saved_);
    disarm_line_restore();
}

} // namespace host
