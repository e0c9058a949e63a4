#include "door/comm/stdio_comm.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <utility>

#include "host/signals.h"
#include "host/stream.h"

namespace door {
namespace {

using namespace std::chrono_literals;

// How long a getch without a waiting byte sleeps between looks.
constexpr host::Millis receive_poll = 55ms;
// The most one write hands the system: a packet socket takes a write whole
// or not at all.
constexpr std::size_t largest_write = 4 * output_buffer_size;

class StdioLine final : public CommBackend {
  public:
    StdioLine(int in_fd, int out_fd, std::unique_ptr<LineCodec> codec)
        : stream_(in_fd, out_fd), raw_(in_fd), codec_(std::move(codec)),
          one_file_(host::same_file(in_fd, out_fd)) {
        output_.reserve(output_buffer_size);
        host::watch_input(in_fd);
    }

    ~StdioLine() override {
        flush();
        stop_watching();
    }

    StdioLine(const StdioLine&) = delete;
    StdioLine& operator=(const StdioLine&) = delete;

    // The operating system owns the line's rate, format and buffers.
    void set_baud_rate(std::int32_t) override {}
    void set_data_format(int, int, int) override {}
    void set_fifo(int) override {}

    int getch() override;
    int putch(int byte) override;
    void write(std::span<const std::uint8_t> bytes) override;
    int key_pressed() override;
    std::size_t receive(std::span<std::uint8_t> into) override;
    std::unique_ptr<LineCodec> take_codec() override { return std::move(codec_); }
    bool carrier() override { return !gone_; }
    void set_dtr(bool raise) override;
    void flush() override;
    // A socket or terminal that goes wakes the wait (its input hangs up);
    // the far end of a pipe pair may close only the output.
    std::optional<host::Millis> carrier_look_interval() const override {
        if (one_file_) return std::nullopt;
        return CommBackend::carrier_look_interval();
    }

    bool uses(int fd) const override { return stream_.refers_to(fd); }

  private:
    bool input_waiting() const { return input_next_ != input_end_; }
    void take_input();
    void send(std::span<const std::uint8_t> held, std::span<const std::uint8_t> more);
    void lose_carrier();
    void stop_watching();

    host::Stream stream_;
    host::RawMode raw_;
    std::unique_ptr<LineCodec> codec_;         // until the caller's line takes it
    std::vector<std::uint8_t> output_;         // the wire's bytes, not yet sent
    std::array<std::uint8_t, 512> received_{}; // the last read; from input_next_ not yet taken
    std::size_t input_next_ = 0;
    std::size_t input_end_ = 0;
    bool one_file_;
    bool gone_ = false;
    bool watching_ = true;
};

int StdioLine::getch() {
    if (!input_waiting()) {
        flush(); // about to wait for the caller, who should see everything first
        while (!key_pressed() && !gone_ && !host::hangup_signalled())
            host::clock().wait_for_input(receive_poll);
    }
    if (!input_waiting()) return 0;
    return received_[input_next_++];
}

int StdioLine::putch(int byte) {
    if (gone_) return 0;
    output_.push_back(static_cast<std::uint8_t>(byte & 0xFF));
    if (output_.size() >= output_buffer_size) flush();
    return byte;
}

// Once a buffer's worth is waiting, what is held and the new bytes go out
// together from where they lie, in one gathered write: nothing is copied
// but output too short to fill the buffer.
void StdioLine::write(std::span<const std::uint8_t> bytes) {
    while (!gone_ && output_.size() + bytes.size() >= output_buffer_size) {
        const std::size_t take = std::min(bytes.size(), largest_write - output_.size());
        send(output_, bytes.first(take));
        output_.clear();
        bytes = bytes.subspan(take);
    }
    if (!gone_) output_.insert(output_.end(), bytes.begin(), bytes.end());
}

int StdioLine::key_pressed() {
    if (!input_waiting() && !gone_) take_input();
    return input_waiting() ? 1 : 0;
}

std::size_t StdioLine::receive(std::span<std::uint8_t> into) {
    if (!key_pressed()) return 0;
    const std::size_t got = std::min(into.size(), input_end_ - input_next_);
    std::copy_n(received_.begin() + static_cast<std::ptrdiff_t>(input_next_), got, into.begin());
    input_next_ += got;
    return got;
}

// Raising DTR again cannot bring a closed connection back.
void StdioLine::set_dtr(bool raise) {
    if (raise || gone_) return;
    flush();
    raw_.restore();
    stop_watching();
    if (stream_.in_fd() != STDERR_FILENO && stream_.out_fd() != STDERR_FILENO &&
        stream_.refers_to(STDERR_FILENO))
        host::detach_descriptor(STDERR_FILENO);
    stream_.hang_up();
    gone_ = true;
}

void StdioLine::flush() {
    if (!output_.empty()) send(output_, {});
    output_.clear();
}

void StdioLine::send(std::span<const std::uint8_t> held, std::span<const std::uint8_t> more) {
    if (!gone_ && stream_.write_all(held, more, transmit_budget) != host::WriteEnd::sent)
        lose_carrier();
}

void StdioLine::take_input() {
    if (host::quiet_at_last_wait(stream_.in_fd())) return;
    host::StreamPoll state = stream_.poll_now();
    if (state.hung_up) return lose_carrier();
    if (!state.readable) return;
    host::IoResult got = stream_.read_some(received_);
    if (got.status == host::IoStatus::closed) return lose_carrier();
    if (got.bytes == 0) return;
    input_next_ = 0;
    input_end_ = got.bytes;
}

// What the caller has not been sent yet is lost with the line.
void StdioLine::lose_carrier() {
    gone_ = true;
    output_.clear();
    stop_watching(); // a closed input polls readable for ever
}

void StdioLine::stop_watching() {
    if (!watching_) return;
    watching_ = false;
    host::unwatch_input(stream_.in_fd());
}

} // namespace

std::unique_ptr<CommBackend> open_stdio_line(int in_fd, int out_fd,
                                             std::unique_ptr<LineCodec> codec) {
    return std::make_unique<StdioLine>(in_fd, out_fd, std::move(codec));
}

} // namespace door
