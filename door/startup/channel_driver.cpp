// The Linux comm driver: it opens the channel chosen at start-up for the
// caller, or until then the one the configuration names.
#include "door/startup/channel_driver.h"

#include <unistd.h>

#include <memory>
#include <string>

#include "door/comm/backend.h"
#include "door/comm/comm.h"
#include "door/comm/stdio_comm.h"
#include "door/comm/telnet_comm.h"
#include "door/comm/uart.h"
#include "door/orb.h"
#include "host/fdkind.h"

namespace door {
namespace {

Channel configured_channel(std::string_view device) {
    Channel channel;
    channel.kind = device.empty() ? ChannelKind::stdio : ChannelKind::serial;
    channel.device = device;
    return channel;
}

// Standard input and output until the configuration or the start-up choice
// says otherwise.
std::string configured_device;
Channel chosen = configured_channel({});

class LinuxCommDriver final : public CommDriver {
  public:
    // Every channel but a serial line is driver-managed, as a FOSSIL's is;
    // with no caller, the configured line says which kind the port is.
    bool fossil_present() override {
        if (chosen.kind == ChannelKind::local) return configured_device.empty();
        return chosen.kind != ChannelKind::serial;
    }

    std::unique_ptr<CommBackend> open(int port, bool) override {
        switch (chosen.kind) {
        case ChannelKind::local:
            return nullptr;
        case ChannelKind::stdio:
            // In a local session standard input and output stay the sysop's.
            if (OrbBaudRate != 0) host::send_without_delay(STDOUT_FILENO);
            return OrbBaudRate != 0 ? open_stdio_line(STDIN_FILENO, STDOUT_FILENO) : nullptr;
        case ChannelKind::socket:
            return open_socket_line(chosen.socket_fd, chosen.telnet);
        case ChannelKind::serial:
            // The direct back-end's port table knows 1-4 only; on Linux the
            // device path is what reaches the caller.
            return open_direct_line(port >= 1 && port <= 4 ? port : 1, chosen.device.c_str());
        }
        return nullptr;
    }
};

LinuxCommDriver system_driver;

} // namespace

void set_comm_channel(std::string_view channel) {
    configured_device = channel;
    chosen = configured_channel(channel);
}

void set_caller_channel(const Channel& channel) {
    chosen = channel;
}

void use_system_comm_driver() {
    if (!comm_driver()) set_comm_driver(&system_driver);
}

} // namespace door
