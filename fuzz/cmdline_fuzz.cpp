// The command line and the choice of the caller's channel: any arguments
// either give an error message or keep their positional arguments in order;
// a chosen socket or serial line always names a descriptor or a device.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "door/session/channel_choice.h"
#include "door/session/cmdline.h"
#include "fuzz_support.h"

namespace {

using host::FdKind;

constexpr std::size_t max_arguments = 12;

FdKind any_kind(FuzzedDataProvider& provider) {
    return static_cast<FdKind>(
        provider.ConsumeIntegralInRange(0, static_cast<int>(FdKind::closed)));
}

// What the facts can be in a process: only an open descriptor is a socket.
door::ChannelFacts facts_of(FuzzedDataProvider& provider, const door::CommandLine& line) {
    door::ChannelFacts facts;
    facts.rate = provider.ConsumeIntegral<std::int32_t>();
    facts.port = provider.ConsumeIntegral<std::int16_t>();
    if (provider.ConsumeBool()) {
        door::Door32Transport door32;
        door32.comm_type = provider.ConsumeIntegral<std::int32_t>();
        door32.handle = provider.ConsumeIntegral<std::int32_t>();
        facts.door32 = door32;
    }
    facts.serial_device = provider.ConsumeRandomLengthString(32);
    facts.stdin_kind = any_kind(provider);
    facts.stdout_kind = any_kind(provider);
    facts.handle_kind = any_kind(provider);
    std::int64_t handle = line.channel == door::ChannelOption::socket ? line.socket_fd
                          : facts.door32                              ? facts.door32->handle
                                                                      : -1;
    if (handle < 0 && facts.handle_kind == FdKind::socket) facts.handle_kind = FdKind::closed;
    return facts;
}

void check_positional(const door::CommandLine& line, const std::vector<char*>& argv) {
    FUZZ_CHECK(!line.arguments.empty() && line.arguments.back() == nullptr);
    std::size_t at = 0;
    for (std::size_t i = 0; i + 1 < line.arguments.size(); ++i) {
        while (at < argv.size() && argv[at] != line.arguments[i]) ++at;
        FUZZ_CHECK(at < argv.size()); // one of the given arguments, in order
        ++at;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    std::vector<std::string> words{"pollwick"};
    const std::size_t count = provider.ConsumeIntegralInRange<std::size_t>(0, max_arguments);
    for (std::size_t i = 0; i < count; ++i) words.push_back(provider.ConsumeRandomLengthString(24));
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());

    const door::ParsedCommandLine parsed = door::parse_command_line(argv);
    const door::CommandLine& line = parsed.command_line;
    check_positional(line, argv);
    if (!parsed.error.empty()) return 0;
    FUZZ_CHECK(line.arguments.front() == argv.front());

    const door::Channel channel = door::choose_channel(line, facts_of(provider, line));
    if (channel.kind == door::ChannelKind::socket) FUZZ_CHECK(channel.socket_fd >= 0);
    if (channel.kind == door::ChannelKind::serial) FUZZ_CHECK(!channel.device.empty());
    FUZZ_CHECK(!channel.reason.empty());
    return 0;
}
