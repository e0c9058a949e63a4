#pragma once
// Owners of descriptors and streams, and the one loop that retries a
// system call a signal interrupted.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace host {

// Owns one descriptor and closes it on every path.
class Fd {
  public:
    constexpr Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Calls again while a signal interrupts the call before it did anything.
template <typename Call> auto retry_interrupted(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// Writes every byte through write, which makes one write(2) or stands in
// for one and answers as it would; false with errno set when a write fails,
// ENOSPC when one stores nothing.
template <typename Write> bool write_all_through(Write write, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = retry_interrupted([&] { return write(bytes); });
        if (put < 0) return false;
        if (put == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// Writes every byte; false with errno set when a write fails.
bool write_all(int fd, std::string_view bytes);

// One write, so that it lands whole beside other writers or not at all:
// what write(2) returned.
inline ssize_t write_once(int fd, std::string_view bytes) {
    return retry_interrupted([&] { return ::write(fd, bytes.data(), bytes.size()); });
}

} // namespace host
