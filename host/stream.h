#pragma once
// A byte channel on descriptors the process was handed (a door's standard
// input and output): reads and writes that never block whatever mode the
// descriptors came in, a poll that sees the far side go, the end of the
// connection, and raw mode for a terminal on it.
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "host/clock.h"

namespace host {

enum class IoStatus {
    done,        // bytes moved, perhaps fewer than asked
    would_block, // nothing can move now
    closed,      // the far side is gone: end of file, hang-up, EPIPE, ECONNRESET
};

struct IoResult {
    std::size_t bytes = 0;
    IoStatus status = IoStatus::done;
};

enum class WriteEnd {
    sent,        // every byte went out
    stalled,     // no byte could go out for the whole stall limit
    closed,      // the far side is gone
    interrupted, // a hang-up or termination signal arrived while waiting
};

struct StreamPoll {
    bool readable = false; // a read will not block: bytes, or the end
    bool hung_up = false;  // the output side reports a hang-up or an error
};

// True when both descriptors lead to the same file: the same terminal
// (whichever name it was opened by, /dev/tty included), the same socket or
// pipe, or the same file.
bool same_file(int a, int b);

// Points fd at /dev/null, so its number stays taken while whatever it led to
// is let go of.
void detach_descriptor(int fd);

// The descriptors are not owned; they may be one descriptor or two for the
// same file. Pipes and terminals are switched to non-blocking mode for the
// stream's life; a socket's mode is left alone and each call asks not to block.
class Stream {
  public:
    Stream(int in_fd, int out_fd);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    int in_fd() const { return in_fd_; }
    int out_fd() const { return out_fd_; }

    IoResult read_some(std::span<std::uint8_t> into);
    IoResult write_some(std::span<const std::uint8_t> bytes);
    IoResult write_some(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second);
    // Goes on until every byte is out; gives up when the far side goes, a
    // hang-up signal arrives, or nothing moves for stall_limit of host::clock().
    WriteEnd write_all(std::span<const std::uint8_t> bytes, Millis stall_limit);
    // The same for first then second, gathered: neither is copied to join them.
    WriteEnd write_all(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second,
                       Millis stall_limit);
    StreamPoll poll_now();
    // Ends the connection: a socket is shut down both ways and left open;
    // other descriptors are detached (their blocking mode put back first).
    void hang_up();
    // True when fd leads to the stream's input or output.
    bool refers_to(int fd) const;

  private:
    // Both descriptors' flags are saved before either is changed, as they may
    // share one open file description.
    class SavedFlags {
      public:
        explicit SavedFlags(int fd);
        ~SavedFlags();
        void set_non_blocking() const;
        SavedFlags(const SavedFlags&) = delete;
        SavedFlags& operator=(const SavedFlags&) = delete;

      private:
        int fd_;
        int flags_;
    };

    int in_fd_;
    int out_fd_;
    bool socket_;
    bool split_; // input and output are different files (a pipe pair)
    std::optional<SavedFlags> in_flags_;
    std::optional<SavedFlags> out_flags_;
};

// Raw mode on a terminal while the guard lives: no echo, no line editing,
// no CR/LF translation either way, no signal keys, eight clean bits. The
// saved mode comes back from the destructor, from restore(), and from the
// fatal-signal handler (host/signals.h). Nothing happens when fd is not a
// terminal.
class RawMode {
  public:
    explicit RawMode(int fd);
    ~RawMode() { restore(); }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    bool active() const { return active_; }
    void restore();

  private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

} // namespace host
