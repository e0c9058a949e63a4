#include "door/comm/uart.h"

#include <csignal>
#include <cstddef>
#include <deque>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

#include "door/comm/stdio_comm.h"
#include "door/orb.h"
#include "host/clock.h"
#include "host/fd.h"
#include "host/serial.h"

namespace door::uart {

std::array<unsigned char, ring_size> inbuff{};
std::atomic<std::uint16_t> eibuff{0};
std::atomic<std::uint16_t> sibuff{0};
std::atomic<std::int16_t> tx_rts{1};
std::atomic<std::int16_t> tx_xon{1};
std::atomic<std::int16_t> tx_xonoff{0};
std::uint16_t base = 0;
std::int16_t irq = 0;
std::int16_t pic_mask = 0;
std::uint16_t pic_address = 0;
std::int16_t ATIRQ = 0;

namespace {

// The device of the open direct line; set before its receive thread starts
// and cleared after the thread has been joined.
host::SerialDevice* line = nullptr;

constexpr unsigned char xon = 0x11;
constexpr unsigned char xoff = 0x13;

std::uint16_t advanced(std::uint16_t index) {
    return static_cast<std::uint16_t>((index + 1) % ring_size);
}

void receive(unsigned char byte) {
    if (tx_xon.load(std::memory_order_relaxed) == 1 && (byte == xon || byte == xoff)) {
        tx_xonoff.store(byte == xoff ? 1 : 0, std::memory_order_release);
        return;
    }
    tx_xonoff.store(0, std::memory_order_release);
    const std::uint16_t end = eibuff.load(std::memory_order_relaxed);
    if (advanced(end) == sibuff.load(std::memory_order_acquire)) return;
    inbuff[end] = byte;
    eibuff.store(advanced(end), std::memory_order_release);
}

struct PortEntry {
    std::uint16_t base;
    int irq_line;
    std::uint8_t vector;
};
constexpr std::array<PortEntry, 4> port_table{{
    {0x3F8, 4, 0x0C},
    {0x2F8, 3, 0x0B},
    {0x3E8, 4, 0x0C},
    {0x2E8, 3, 0x0B},
}};

constexpr std::array<std::uint16_t, 2> second_pic_eoi{0xA0, 0x20};
constexpr std::array<std::uint16_t, 1> first_pic_eoi{0x20};

struct RateCode {
    std::int32_t rate;
    std::uint8_t code;
};
constexpr std::array<RateCode, 7> fossil_rates{{
    {300, 0x43},
    {1200, 0x83},
    {2400, 0xA3},
    {4800, 0xC3},
    {9600, 0xE3},
    {19200, 0x03},
    {38400, 0x23},
}};

} // namespace

void handler() {
    if (!line) return;
    std::array<unsigned char, 256> chunk{};
    for (;;) {
        const std::ptrdiff_t n = line->read(chunk);
        if (n <= 0) return;
        for (std::ptrdiff_t i = 0; i < n; ++i) receive(chunk[static_cast<std::size_t>(i)]);
    }
}

std::uint16_t divisor_for(std::int32_t rate) {
    return rate == 0 ? 0 : static_cast<std::uint16_t>(115200 / rate);
}

std::optional<std::uint8_t> line_control_for(int data_bits, int parity, int stop_bits) {
    if (data_bits < 5 || data_bits > 8 || parity < 0 || parity > 2 || stop_bits < 1 ||
        stop_bits > 2)
        return std::nullopt;
    int lcr = data_bits - 5;
    if (stop_bits == 2) lcr |= 0x04;
    if (parity == 1) lcr |= 0x18;
    if (parity == 2) lcr |= 0x08;
    return static_cast<std::uint8_t>(lcr);
}

std::uint8_t fifo_control_for(int trigger_level) {
    switch (trigger_level) {
    case 1:
        return 0x01;
    case 4:
        return 0x41;
    case 8:
        return 0x81;
    case 14:
        return 0xC1;
    default:
        return 0x00;
    }
}

std::optional<std::uint8_t> fossil_rate_code(std::int32_t rate) {
    for (const RateCode& r : fossil_rates)
        if (r.rate == rate) return r.code;
    return std::nullopt;
}

std::span<const std::uint16_t> PortSetup::eoi_ports() const {
    if (at_irq) return second_pic_eoi;
    return first_pic_eoi;
}

std::optional<PortSetup> port_setup(int port, int nonstandard_irq) {
    if (port < 1 || port > 4 || nonstandard_irq < 0 || nonstandard_irq > 15) return std::nullopt;
    const PortEntry& entry = port_table[static_cast<std::size_t>(port - 1)];
    const int line_number = nonstandard_irq != 0 ? nonstandard_irq : entry.irq_line;
    const int vector = nonstandard_irq == 0  ? entry.vector
                       : nonstandard_irq < 8 ? nonstandard_irq + 0x08
                                             : nonstandard_irq + 0x68;
    const bool second_pic = nonstandard_irq > 7;
    return PortSetup{entry.base,
                     line_number,
                     static_cast<std::uint8_t>(vector),
                     static_cast<std::uint8_t>(1 << (line_number % 8)),
                     static_cast<std::uint16_t>(second_pic ? 0xA0 : 0x20),
                     second_pic};
}

} // namespace door::uart

namespace {

using door::uart::line;

// 2,160 changes of the 18.2 Hz tick count (about two minutes) for one
// byte, shared by its waits for CTS and for the transmitter.
class TickBudget {
  public:
    // Spends one unit if the tick count changed since the last look; false
    // once the budget is spent.
    bool look() {
        const std::int64_t now = tick_count();
        if (now != last_) {
            last_ = now;
            --left_;
        }
        return left_ > 0;
    }

  private:
    static std::int64_t tick_count() { return host::clock().since_start().count() * 182 / 10000; }

    std::int64_t last_ = tick_count();
    int left_ = 2160;
};

void breathe() {
    host::clock().sleep(host::Millis{2});
}

bool carrier(host::SerialDevice& device) {
    std::optional<host::ModemStatus> status = device.modem_status();
    return status && status->dcd;
}

bool wait_for_cts(host::SerialDevice& device, TickBudget& budget) {
    for (;;) {
        std::optional<host::ModemStatus> status = device.modem_status();
        if (!status) return false;
        if (status->cts) return true;
        if (!budget.look()) return false;
        breathe();
    }
}

// No time limit: the remote's XON, any other byte or a lost carrier ends it.
void wait_while_xoff(host::SerialDevice& device) {
    while (door::uart::tx_xonoff.load(std::memory_order_acquire) == 1 && carrier(device)) breathe();
}

bool transmit(host::SerialDevice& device, unsigned char byte, TickBudget& budget) {
    for (;;) {
        const std::ptrdiff_t n = device.write(std::span<const unsigned char>(&byte, 1));
        if (n == 1) return true;
        if (n < 0 || !budget.look()) return false;
        breathe();
    }
}

} // namespace

int OrbCommGetch8250() {
    using namespace door::uart;
    const std::uint16_t start = sibuff.load(std::memory_order_relaxed);
    if (start == eibuff.load(std::memory_order_acquire)) return -1;
    const int byte = inbuff[start];
    sibuff.store(advanced(start), std::memory_order_release);
    return byte;
}

namespace {

enum class Sent { sent, dropped, held };

// Output a held XOFF may keep waiting; beyond it bytes are dropped.
constexpr std::size_t held_limit = 1 << 20;

bool xoff_holds(host::SerialDevice& device) {
    return door::uart::tx_xon.load() == 1 &&
           door::uart::tx_xonoff.load(std::memory_order_acquire) == 1 && carrier(device);
}

// One byte under the flow-control rules; with wait_for_xon false a held
// XOFF gives the byte back instead of waiting.
Sent put_byte(int byte, bool wait_for_xon) {
    if (!line) return Sent::dropped;
    TickBudget budget;
    // Asserted again before every byte, so a byte after a DTR drop raises it.
    line->raise(host::line_dtr | host::line_rts);
    if (door::uart::tx_rts.load() == 1 && !wait_for_cts(*line, budget)) return Sent::dropped;
    if (wait_for_xon && door::uart::tx_xon.load() == 1) wait_while_xoff(*line);
    if (!wait_for_xon && xoff_holds(*line)) return Sent::held;
    return transmit(*line, static_cast<unsigned char>(byte & 0xFF), budget) ? Sent::sent
                                                                            : Sent::dropped;
}

} // namespace

int OrbCommPutch8250(int byte) {
    return put_byte(byte, true) == Sent::sent ? byte : 0;
}

namespace door {
namespace {

// Rung by the receive thread after it stores bytes, so the door's idle
// wait (which watches it) wakes at once instead of at its next pass.
class Doorbell {
  public:
    Doorbell() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        if (fd_) host::watch_input(fd_.get());
    }
    Doorbell(const Doorbell&) = delete;
    Doorbell& operator=(const Doorbell&) = delete;
    ~Doorbell() {
        if (fd_) host::unwatch_input(fd_.get());
    }
    void ring() {
        if (fd_) (void)!::write(fd_.get(), &one_, sizeof one_);
    }
    // Quiets the bell before the ring is looked at; a ring after this
    // stays pending and wakes the next wait.
    void quiet() {
        std::uint64_t count = 0;
        if (fd_) (void)!::read(fd_.get(), &count, sizeof count);
    }

  private:
    host::Fd fd_;
    const std::uint64_t one_ = 1;
};

// Plays the receive interrupt: blocks on the device and runs the handler
// whenever bytes arrive. Signals stay with the main thread.
class ReceiveThread {
  public:
    ReceiveThread(host::SerialDevice& device, Doorbell& bell) : device_(device), bell_(bell) {}
    ReceiveThread(const ReceiveThread&) = delete;
    ReceiveThread& operator=(const ReceiveThread&) = delete;
    ~ReceiveThread() { stop(); }

    bool start() {
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        try {
            thread_ = std::thread([this] {
                while (device_.wait_readable()) {
                    uart::handler();
                    bell_.ring();
                }
            });
        } catch (const std::system_error&) {
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return thread_.joinable();
    }

    void stop() {
        if (!thread_.joinable()) return;
        device_.stop_waiting();
        thread_.join();
    }

  private:
    host::SerialDevice& device_;
    Doorbell& bell_;
    std::thread thread_;
};

class DirectLine final : public CommBackend {
  public:
    explicit DirectLine(std::unique_ptr<host::SerialDevice> device)
        : device_(std::move(device)), receiver_(*device_, bell_) {}
    DirectLine(const DirectLine&) = delete;
    DirectLine& operator=(const DirectLine&) = delete;

    bool open(const uart::PortSetup& setup) {
        uart::base = setup.base;
        uart::irq = setup.vector;
        uart::pic_mask = setup.pic_mask;
        uart::pic_address = setup.pic_address;
        uart::ATIRQ = setup.at_irq ? 1 : 0;
        uart::eibuff = 0;
        uart::sibuff = 0;
        uart::tx_xonoff = 0;
        uart::line = device_.get();
        device_->raise(host::line_dtr | host::line_rts);
        if (!receiver_.start()) {
            uart::line = nullptr;
            return false;
        }
        opened_ = true;
        set_fifo(14);
        return true;
    }

    // DTR stays as it is, so the modem keeps the caller for the BBS.
    ~DirectLine() override {
        if (!opened_) return;
        set_fifo(0);
        receiver_.stop();
        uart::line = nullptr;
        device_->lower(host::line_rts);
    }

    void set_baud_rate(std::int32_t rate) override {
        if (rate != 0) device_->set_divisor(uart::divisor_for(rate));
    }
    void set_data_format(int data_bits, int parity, int stop_bits) override {
        if (auto lcr = uart::line_control_for(data_bits, parity, stop_bits))
            device_->set_line_control(*lcr);
    }
    void set_fifo(int trigger_level) override {
        device_->set_fifo_control(uart::fifo_control_for(trigger_level));
    }
    int getch() override { return OrbCommGetch8250(); }
    int putch(int byte) override;
    int key_pressed() override {
        bell_.quiet();
        send_held();
        return uart::sibuff.load() != uart::eibuff.load() ? 1 : 0;
    }
    bool carrier() override {
        send_held();
        return !stalled_ && ::carrier(*device_);
    }
    void flush() override { send_held(); }
    void set_dtr(bool raise) override {
        if (raise)
            device_->raise(host::line_dtr);
        else
            device_->lower(host::line_dtr);
    }

  private:
    void send_held();

    std::unique_ptr<host::SerialDevice> device_;
    // Output that the caller's XOFF holds, and since when: the door goes on
    // (the sysop's keys, the watchdogs) while it waits here.
    std::deque<std::uint8_t> held_;
    host::Millis held_since_{0};
    bool stalled_ = false; // held beyond the transmit budget: the caller is gone
    Doorbell bell_;
    ReceiveThread receiver_; // after device_ and bell_: joined before they close
    bool opened_ = false;
};

// A byte behind held output waits its turn, so the caller's screen keeps
// its order.
int DirectLine::putch(int byte) {
    if (stalled_) return 0;
    if (held_.empty()) {
        const Sent sent = put_byte(byte, false);
        if (sent != Sent::held) return sent == Sent::sent ? byte : 0;
        held_since_ = host::clock().since_start();
    } else if (held_.size() == held_limit) {
        return 0;
    }
    held_.push_back(static_cast<std::uint8_t>(byte & 0xFF));
    return byte;
}

// XON, any other byte from the caller, or a lost carrier releases the hold;
// one that outlasts the budget of a stalled byte counts as a lost carrier.
void DirectLine::send_held() {
    while (!held_.empty() && !stalled_) {
        const Sent sent = put_byte(held_.front(), false);
        if (sent == Sent::held) {
            if (host::clock().since_start() - held_since_ < transmit_budget) return;
            stalled_ = true;
            held_.clear();
            return;
        }
        held_.pop_front();
        held_since_ = host::clock().since_start();
    }
}

} // namespace

std::unique_ptr<CommBackend> open_direct_line(int port,
                                              std::unique_ptr<host::SerialDevice> device) {
    if (!device || uart::line) return nullptr;
    std::optional<uart::PortSetup> setup = uart::port_setup(port, OrbNonStandardIRQ);
    if (!setup) return nullptr;
    auto direct = std::make_unique<DirectLine>(std::move(device));
    if (!direct->open(*setup)) return nullptr;
    return direct;
}

std::unique_ptr<CommBackend> open_direct_line(int port, const char* device_path) {
    std::unique_ptr<host::SerialDevice> device = host::open_serial_device(device_path);
    if (!device) return nullptr;
    return open_direct_line(port, std::move(device));
}

} // namespace door
