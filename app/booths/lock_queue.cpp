#include "app/booths/lock_queue.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace booths::lock_queue {

namespace {

constexpr std::uint64_t regions = 4096;
constexpr int counter_size = 8;
// Each region's tickets take 2^40 bytes, far past the counters; a ticket
// number wraps round within them.
constexpr int ticket_bits = 40;
constexpr std::uint64_t ticket_mask = (std::uint64_t{1} << ticket_bits) - 1;

// The queue file beside path, in the same directory.
std::string queue_beside(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    std::string name(slash == std::string_view::npos ? std::string_view()
                                                     : path.substr(0, slash + 1));
    name += queue_file;
    return name;
}

// Never through a link nor into anything but a regular file; outside the
// booth files' fault seam, since nothing in it matters.
host::Fd open_queue(std::string_view path) {
    const std::string name = queue_beside(path);
    host::Fd fd{host::retry_interrupted([&] {
        return ::open(name.c_str(),
                      O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
    })};
    struct stat info {};
    if (fd && (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))) return host::Fd{};
    return fd;
}

struct flock byte_lock(short type, off_t at, off_t length = 1) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = length;
    return lock;
}

bool set_lock(const host::Fd& fd, struct flock lock) {
    return ::fcntl(fd.get(), F_OFD_SETLK, &lock) == 0;
}

// The counter's lock is held only between a read and a write; a holder
// stopped there is waited for as any other lock, bounded.
bool lock_counter(const host::Fd& fd, off_t at, const Wait& wait) {
    struct flock lock = byte_lock(F_WRLCK, at, counter_size);
    return set_lock(fd, lock) || ((errno == EAGAIN || errno == EACCES) && wait(fd, lock));
}

// The next ticket of the region; whatever bytes stand there (a short or
// garbled counter) give some number, which is all a ticket needs.
std::uint64_t next_ticket(const host::Fd& fd, off_t at) {
    std::array<unsigned char, counter_size> bytes{};
    if (::pread(fd.get(), bytes.data(), bytes.size(), at) < 0) return 0;
    std::uint64_t last = 0;
    for (int i = counter_size - 1; i >= 0; --i)
        last = (last << 8) | bytes[static_cast<std::size_t>(i)];
    const std::uint64_t ticket = (last + 1) & ticket_mask;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(ticket >> (8 * i));
    // A lost write only lets the next node draw this ticket too.
    [[maybe_unused]] const ssize_t written = ::pwrite(fd.get(), bytes.data(), bytes.size(), at);
    return ticket;
}

// The ticket's byte taken under the counter's lock, so the next node
// never finds its predecessor's byte free before it was held. No ticket
// (errno EAGAIN) when the byte is held already, a torn counter's
// duplicate, or errno as the counter's wait left it.
std::optional<std::uint64_t> draw(const host::Fd& fd, std::uint64_t region, const Wait& wait) {
    if (!lock_counter(fd, counter_at(region), wait)) return std::nullopt;
    const std::uint64_t ticket = next_ticket(fd, counter_at(region));
    const bool held = set_lock(fd, byte_lock(F_WRLCK, ticket_byte(region, ticket)));
    const int error = errno;
    set_lock(fd, byte_lock(F_UNLCK, counter_at(region), counter_size));
    if (held) return ticket;
    errno = error;
    return std::nullopt;
}

// A wait that ended (the caller gone, the limit passed) ends the
// operation; anything else leaves the caller to the file's own lock.
bool wait_ended() {
    return errno == EINTR || errno == ETIMEDOUT;
}

} // namespace

std::uint64_t region_of(std::string_view path) {
    std::uint64_t hash = 14695981039346656037u; // FNV-1a
    for (const char byte : path) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211u;
    }
    return hash % regions;
}

off_t counter_at(std::uint64_t region) {
    return static_cast<off_t>(region * counter_size);
}

off_t ticket_byte(std::uint64_t region, std::uint64_t ticket) {
    return static_cast<off_t>(((region + 1) << ticket_bits) + (ticket & ticket_mask));
}

std::optional<Turn> wait_turn(std::string_view path, const Wait& wait) {
    host::Fd fd = open_queue(path);
    if (!fd) return Turn{};
    const std::uint64_t region = region_of(path);
    const std::optional<std::uint64_t> ticket = draw(fd, region, wait);
    if (!ticket) return wait_ended() ? std::optional<Turn>() : Turn{};
    // The node before holds its byte until it has the file's lock: once it
    // is free here, this node is the next to take that lock.
    struct flock before = byte_lock(F_WRLCK, ticket_byte(region, (*ticket - 1) & ticket_mask));
    if (!set_lock(fd, before)) {
        if (errno != EAGAIN && errno != EACCES) return Turn{};
        // The ticket's byte goes with fd.
        if (!wait(fd, before)) return wait_ended() ? std::optional<Turn>() : Turn{};
    }
    set_lock(fd, byte_lock(F_UNLCK, before.l_start));
    return Turn{std::move(fd)};
}

} // namespace booths::lock_queue
