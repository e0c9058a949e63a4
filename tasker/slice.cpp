// Finds the multitasking host once and gives idle time back to it. Each
// host has a test and a release routine, looked up by the host's type.
#include "tasker/slice.h"

#include <array>

#include "host/clock.h"

std::int16_t tasker_type = 0;

namespace tasker {
namespace {

// On Linux no DOS host answers; the platform's own scheduler is the host.
class LinuxProbes final : public Probes {
  public:
    bool desqview_answers() override { return false; }
    int windows_mode() override { return 0; }
    DosVersion dos_version() override { return {7, 0}; }
    bool linux_host() override { return true; }
};

LinuxProbes linux_probes;
Probes* probes = &linux_probes;

bool absent() {
    return false;
}
bool desqview() {
    return probes->desqview_answers();
}
bool windows_enhanced() {
    int al = probes->windows_mode();
    return al != 0x00 && al != 0x01 && al != 0x02 && al != 0x80;
}
bool os2_20() {
    DosVersion v = probes->dos_version();
    return v.major >= 20 && v.minor < 10;
}
bool os2_21() {
    DosVersion v = probes->dos_version();
    return v.major >= 20 && v.minor >= 10;
}
bool linux_present() {
    return probes->linux_host();
}

// The DOS hosts' release calls have no counterpart here; they give up
// nothing. The Linux host waits for input, which is what lowers an idle
// door's load to nothing while a key still wakes it at once.
constexpr host::Millis linux_slice{50};
void release_nothing(host::Millis) {}
void release_linux(host::Millis longest) {
    host::clock().wait_for_input(longest);
}

constexpr std::array<bool (*)(), 6> tests{absent, desqview, windows_enhanced,
                                          os2_20, os2_21,   linux_present};
constexpr std::array<void (*)(host::Millis), 6> releases{release_nothing, release_nothing,
                                                         release_nothing, release_nothing,
                                                         release_nothing, release_linux};

void release(host::Millis longest) {
    if (tasker_type >= 0 && tasker_type < static_cast<std::int16_t>(releases.size()))
        releases[static_cast<std::size_t>(tasker_type)](longest);
}

} // namespace

void set_probes(Probes* replacement) {
    probes = replacement ? replacement : &linux_probes;
}

void timeslice_for(host::Millis longest) {
    release(longest);
}

} // namespace tasker

int detect_multitasker() {
    for (std::int16_t type = 1; type < static_cast<std::int16_t>(tasker::tests.size()); ++type) {
        if (tasker::tests[type]()) {
            tasker_type = type;
            return type;
        }
    }
    return 0;
}

void timeslice() {
    tasker::release(tasker::linux_slice);
}
