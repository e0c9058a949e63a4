#include "door/comm/telnet_comm.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "door/comm/telnet_library.h"
#include "host/fdkind.h"

namespace door {
namespace {

// What the door does with each option; libtelnet refuses the rest and
// answers by RFC 1143, so an offer already agreed is never answered twice.
constexpr std::array<telnet_telopt_t, 4> door_options{{
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT}, // the door echoes what it wants seen
    {-1, 0, 0},
}};

constexpr std::uint8_t iac = 255;
constexpr std::uint8_t sb = 250;
constexpr std::uint8_t se = 240;
constexpr std::uint8_t first_negotiation = 251; // WILL, WONT, DO, DONT: 251-254

struct TelnetFree {
    void operator()(telnet_t* telnet) const { telnet_library()->telnet_free(telnet); }
};

// No state without the library either: then the bytes pass as they are.
telnet_t* new_telnet(telnet_event_handler_t on_event, void* user_data) {
    const TelnetLibrary* library = telnet_library();
    if (library == nullptr) return nullptr;
    return library->telnet_init(door_options.data(), on_event, 0, user_data);
}

void append(std::vector<std::uint8_t>* to, const char* bytes, std::size_t size) {
    if (!to || size == 0) return;
    const auto* first = reinterpret_cast<const std::uint8_t*>(bytes);
    to->insert(to->end(), first, first + size);
}

// Takes the subnegotiations out of the received bytes before libtelnet
// sees them: the door wants none, and libtelnet would hold every byte
// after an unended one (and some, such as COMPRESS2, change how it reads
// the rest).
class SubnegotiationFilter {
  public:
    // The bytes for libtelnet, appended to out.
    void take(std::span<const std::uint8_t> received, host::Millis now,
              std::vector<std::uint8_t>& out) {
        if (inside() && now - began_ >= subnegotiation_time) state_ = State::data;
        for (const std::uint8_t byte : received) step(byte, now, out);
    }

  private:
    enum class State { data, command, option, sub, sub_command };

    bool inside() const { return state_ == State::sub || state_ == State::sub_command; }

    void step(std::uint8_t byte, host::Millis now, std::vector<std::uint8_t>& out) {
        switch (state_) {
        case State::data:
            if (byte == iac) {
                state_ = State::command; // held: it may begin a subnegotiation
                return;
            }
            out.push_back(byte);
            return;
        case State::command:
            if (byte == sb) {
                state_ = State::sub;
                began_ = now;
                length_ = 0;
                return;
            }
            out.push_back(iac);
            out.push_back(byte);
            // The byte after a negotiation is an option, whatever its value.
            state_ = byte >= first_negotiation && byte != iac ? State::option : State::data;
            return;
        case State::option:
            out.push_back(byte);
            state_ = State::data;
            return;
        case State::sub:
        case State::sub_command:
            in_subnegotiation(byte, out);
            return;
        }
    }

    void in_subnegotiation(std::uint8_t byte, std::vector<std::uint8_t>& out) {
        if (++length_ > subnegotiation_limit) {
            state_ = State::data;
            step(byte, began_, out);
            return;
        }
        if (state_ == State::sub) {
            if (byte == iac) state_ = State::sub_command;
            return;
        }
        if (byte == iac) { // an escaped 0xFF inside it
            state_ = State::sub;
            return;
        }
        // IAC SE ends it; any other command ends it too and is read as one.
        state_ = State::data;
        if (byte != se) {
            state_ = State::command;
            step(byte, began_, out);
        }
    }

    State state_ = State::data;
    host::Millis began_{0};
    std::size_t length_ = 0;
};

class TelnetCodec;
TelnetCodec* live_codec = nullptr;

class TelnetCodec final : public LineCodec {
  public:
    // Without the memory for libtelnet's state the bytes pass as they are.
    TelnetCodec() : telnet_(new_telnet(on_event, this)), offered_at_(host::clock().since_start()) {
        live_codec = this;
    }
    ~TelnetCodec() override {
        if (live_codec == this) live_codec = nullptr;
    }
    TelnetCodec(const TelnetCodec&) = delete;
    TelnetCodec& operator=(const TelnetCodec&) = delete;

    // Character at a time with no local echo, as BBS doors ask for.
    void start(std::vector<std::uint8_t>& wire) override {
        if (!telnet_) return;
        Sinks sinks(*this, nullptr, &wire);
        telnet_library()->telnet_negotiate(telnet_.get(), TELNET_WILL, TELNET_TELOPT_ECHO);
        telnet_library()->telnet_negotiate(telnet_.get(), TELNET_WILL, TELNET_TELOPT_SGA);
        offers_waiting_ = true;
    }

    void decode(std::span<const std::uint8_t> received, std::vector<std::uint8_t>& data,
                std::vector<std::uint8_t>& wire) override {
        if (!telnet_) {
            data.insert(data.end(), received.begin(), received.end());
            return;
        }
        unfiltered_.clear();
        filter_.take(received, host::clock().since_start(), unfiltered_);
        Sinks sinks(*this, &data, &wire);
        telnet_library()->telnet_recv(
            telnet_.get(), reinterpret_cast<const char*>(unfiltered_.data()), unfiltered_.size());
    }

    // The offers of start() leave with the first bytes framed after it.
    void encode(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& wire) override {
        if (offers_waiting_) {
            offers_waiting_ = false;
            offered_at_ = host::clock().since_start();
        }
        if (!telnet_) {
            wire.insert(wire.end(), data.begin(), data.end());
            return;
        }
        Sinks sinks(*this, nullptr, &wire);
        telnet_library()->telnet_send(telnet_.get(), reinterpret_cast<const char*>(data.data()),
                                      data.size());
    }

    std::optional<host::Millis> round_trip() const { return round_trip_; }

  private:
    // Where libtelnet's events go during one call, and nowhere after it.
    class Sinks {
      public:
        Sinks(TelnetCodec& codec, std::vector<std::uint8_t>* data, std::vector<std::uint8_t>* wire)
            : codec_(codec) {
            codec_.data_ = data;
            codec_.wire_ = wire;
        }
        ~Sinks() {
            codec_.data_ = nullptr;
            codec_.wire_ = nullptr;
        }
        Sinks(const Sinks&) = delete;
        Sinks& operator=(const Sinks&) = delete;

      private:
        TelnetCodec& codec_;
    };

    void answer_heard(const telnet_event_t::negotiate_t& negotiation) {
        if (round_trip_ || offers_waiting_) return;
        if (negotiation.telopt == TELNET_TELOPT_ECHO || negotiation.telopt == TELNET_TELOPT_SGA)
            round_trip_ = host::clock().since_start() - offered_at_;
    }

    // Commands and negotiations already answered by the option table are
    // dropped; so are libtelnet's complaints about a malformed sequence,
    // which it has already skipped.
    static void on_event(telnet_t*, telnet_event_t* event, void* user_data) {
        auto& codec = *static_cast<TelnetCodec*>(user_data);
        switch (event->type) {
        case TELNET_EV_DATA:
            append(codec.data_, event->data.buffer, event->data.size);
            break;
        case TELNET_EV_SEND:
            append(codec.wire_, event->data.buffer, event->data.size);
            break;
        case TELNET_EV_WILL:
        case TELNET_EV_WONT:
        case TELNET_EV_DO:
        case TELNET_EV_DONT:
            codec.answer_heard(event->neg);
            break;
        default:
            break;
        }
    }

    std::unique_ptr<telnet_t, TelnetFree> telnet_;
    std::vector<std::uint8_t>* data_ = nullptr;
    std::vector<std::uint8_t>* wire_ = nullptr;
    SubnegotiationFilter filter_;
    std::vector<std::uint8_t> unfiltered_;
    bool offers_waiting_ = false;
    host::Millis offered_at_;
    std::optional<host::Millis> round_trip_;
};

} // namespace

std::unique_ptr<LineCodec> make_telnet_codec() {
    return std::make_unique<TelnetCodec>();
}

std::unique_ptr<CommBackend> open_socket_line(int fd, bool telnet) {
    host::send_without_delay(fd);
    return open_stdio_line(fd, fd, telnet ? make_telnet_codec() : nullptr);
}

TelnetTiming telnet_timing() {
    if (!live_codec) return {};
    return {true, live_codec->round_trip()};
}

} // namespace door
