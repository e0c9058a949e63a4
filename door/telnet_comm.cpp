#include "door/telnet_comm.h"

// libtelnet.h uses size_t without including its header.
#include <cstddef>

#include <libtelnet.h>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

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

struct TelnetFree {
    void operator()(telnet_t* telnet) const { telnet_free(telnet); }
};

// libtelnet gives up on a subnegotiation longer than its buffer and reads
// the rest of it as data, up to the IAC SE that ends it. Version 0.21 leaves
// the error code unset, so its message is what tells.
bool is_overflow(const telnet_event_t::error_t& error) {
    return error.msg && std::string_view(error.msg).starts_with("subnegotiation buffer size limit");
}

void append(std::vector<std::uint8_t>* to, const char* bytes, std::size_t size) {
    if (!to || size == 0) return;
    const auto* first = reinterpret_cast<const std::uint8_t*>(bytes);
    to->insert(to->end(), first, first + size);
}

class TelnetCodec final : public LineCodec {
  public:
    // Without the memory for libtelnet's state the bytes pass as they are.
    TelnetCodec() : telnet_(telnet_init(door_options.data(), on_event, 0, this)) {}
    TelnetCodec(const TelnetCodec&) = delete;
    TelnetCodec& operator=(const TelnetCodec&) = delete;

    // Character at a time with no local echo, as BBS doors ask for.
    void start(std::vector<std::uint8_t>& wire) override {
        if (!telnet_) return;
        Sinks sinks(*this, nullptr, &wire);
        telnet_negotiate(telnet_.get(), TELNET_WILL, TELNET_TELOPT_ECHO);
        telnet_negotiate(telnet_.get(), TELNET_WILL, TELNET_TELOPT_SGA);
    }

    void decode(std::span<const std::uint8_t> received, std::vector<std::uint8_t>& data,
                std::vector<std::uint8_t>& wire) override {
        if (!telnet_) {
            data.insert(data.end(), received.begin(), received.end());
            return;
        }
        Sinks sinks(*this, &data, &wire);
        telnet_recv(telnet_.get(), reinterpret_cast<const char*>(received.data()), received.size());
    }

    void encode(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& wire) override {
        if (!telnet_) {
            wire.insert(wire.end(), data.begin(), data.end());
            return;
        }
        Sinks sinks(*this, nullptr, &wire);
        telnet_send(telnet_.get(), reinterpret_cast<const char*>(data.data()), data.size());
    }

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

    // Commands, negotiations already answered by the option table, and
    // subnegotiations are dropped; so are libtelnet's complaints about a
    // malformed sequence, which it has already skipped.
    static void on_event(telnet_t*, telnet_event_t* event, void* user_data) {
        auto& codec = *static_cast<TelnetCodec*>(user_data);
        switch (event->type) {
        case TELNET_EV_DATA:
            if (!codec.in_long_subnegotiation_)
                append(codec.data_, event->data.buffer, event->data.size);
            break;
        case TELNET_EV_SEND:
            append(codec.wire_, event->data.buffer, event->data.size);
            break;
        case TELNET_EV_WARNING:
            if (is_overflow(event->error)) codec.in_long_subnegotiation_ = true;
            break;
        case TELNET_EV_IAC:
            if (event->iac.cmd == TELNET_SE) codec.in_long_subnegotiation_ = false;
            break;
        default:
            break;
        }
    }

    std::unique_ptr<telnet_t, TelnetFree> telnet_;
    std::vector<std::uint8_t>* data_ = nullptr;
    std::vector<std::uint8_t>* wire_ = nullptr;
    bool in_long_subnegotiation_ = false;
};

} // namespace

std::unique_ptr<LineCodec> make_telnet_codec() {
    return std::make_unique<TelnetCodec>();
}

std::unique_ptr<CommBackend> open_socket_line(int fd, bool telnet) {
    return open_stdio_line(fd, fd, telnet ? make_telnet_codec() : nullptr);
}

} // namespace door
