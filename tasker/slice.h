#pragma once
// Detecting the multitasking host and giving idle time back to it.
#include <cstdint>

#include "host/clock.h"

extern std::int16_t
    tasker_type; // 0 none, 1 DESQview, 2 Windows enhanced, 3 OS/2 2.0, 4 OS/2 2.1+, 5 Linux

int detect_multitasker();
void timeslice();

namespace tasker {

constexpr int linux_host = 5;

// timeslice for a wait that knows when it next has work: the Linux host
// waits for input at most `longest` instead of its short fixed release;
// the other hosts release their slice as timeslice does.
void timeslice_for(host::Millis longest);

// The host's answers to the detection calls; the real ones answer as a
// Linux host does, tests answer as a DOS machine would.
struct DosVersion {
    int major;
    int minor;
};
class Probes {
  public:
    virtual ~Probes() = default;
    virtual bool desqview_answers() = 0; // set-date call with the DESQview signature left AL != FFh
    virtual int windows_mode() = 0;      // AL after INT 2Fh AX=1600h
    virtual DosVersion dos_version() = 0; // AL major, AH minor
    virtual bool linux_host() = 0;
};
// nullptr puts the real probes back.
void set_probes(Probes* probes);

} // namespace tasker
