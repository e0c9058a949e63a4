#include "door/stdio_comm.h"

#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/serial.h"
#include "host/signals.h"
#include "host/stream.h"

namespace door {
namespace {

using namespace std::chrono_literals;

// How long a getch without a waiting byte sleeps between looks.
constexpr host::Millis receive_poll = 55ms;

class StdioLine;
StdioLine* active_line = nullptr;

class StdioLine final : public CommBackend {
  public:
    StdioLine(int in_fd, int out_fd) : stream_(in_fd, out_fd), raw_(in_fd) {
        output_.reserve(output_buffer_size);
        host::watch_input(in_fd);
        active_line = this;
    }

    ~StdioLine() override {
        flush();
        stop_watching();
        if (active_line == this) active_line = nullptr;
    }

    StdioLine(const StdioLine&) = delete;
    StdioLine& operator=(const StdioLine&) = delete;

    // The operating system owns the line's rate, format and buffers.
    void set_baud_rate(std::int32_t) override {}
    void set_data_format(int, int, int) override {}
    void set_fifo(int) override {}

    int getch() override;
    int putch(int byte) override;
    int key_pressed() override;
    bool carrier() override { return !gone_; }
    void set_dtr(bool raise) override;
    void flush() override;

    bool uses(int fd) const { return stream_.refers_to(fd); }

  private:
    void take_input();
    void lose_carrier();
    void stop_watching();

    host::Stream stream_;
    host::RawMode raw_;
    std::vector<std::uint8_t> output_;
    std::array<std::uint8_t, 512> input_{};
    std::size_t input_next_ = 0;
    std::size_t input_end_ = 0;
    bool gone_ = false;
    bool watching_ = true;
};

int StdioLine::getch() {
    if (input_next_ == input_end_) {
        flush(); // about to wait for the caller, who should see everything first
        while (!key_pressed() && !gone_ && !host::hangup_signalled())
            host::clock().wait_for_input(receive_poll);
    }
    if (input_next_ == input_end_) return 0;
    return input_[input_next_++];
}

int StdioLine::putch(int byte) {
    if (gone_) return 0;
    output_.push_back(static_cast<std::uint8_t>(byte & 0xFF));
    if (output_.size() >= output_buffer_size) flush();
    return byte;
}

int StdioLine::key_pressed() {
    if (input_next_ == input_end_ && !gone_) take_input();
    return input_next_ != input_end_ ? 1 : 0;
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
    if (!gone_ && !output_.empty() &&
        stream_.write_all(output_, transmit_budget) != host::WriteEnd::sent)
        lose_carrier();
    output_.clear();
}

void StdioLine::take_input() {
    host::StreamPoll state = stream_.poll_now();
    if (state.hung_up) return lose_carrier();
    if (!state.readable) return;
    host::IoResult got = stream_.read_some(input_);
    if (got.status == host::IoStatus::closed) return lose_carrier();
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

std::string configured_channel;

class LinuxCommDriver final : public CommDriver {
  public:
    bool fossil_present() override { return configured_channel.empty(); }
    std::unique_ptr<CommBackend> open(int port, bool fossil) override {
        // In a local session standard input and output stay the sysop's.
        if (fossil)
            return OrbBaudRate != 0 ? open_stdio_line(STDIN_FILENO, STDOUT_FILENO) : nullptr;
        // The direct back-end's port table knows 1-4 only; on Linux the device
        // path is what reaches the caller.
        return open_direct_line(port > 4 ? 1 : port, configured_channel.c_str());
    }
};

LinuxCommDriver system_driver;

} // namespace

std::unique_ptr<CommBackend> open_stdio_line(int in_fd, int out_fd) {
    return std::make_unique<StdioLine>(in_fd, out_fd);
}

void set_comm_channel(std::string_view channel) {
    configured_channel = channel;
}

void use_system_comm_driver() {
    if (!comm_driver()) set_comm_driver(&system_driver);
}

bool caller_channel_uses(int fd) {
    return active_line && active_line->uses(fd);
}

} // namespace door
