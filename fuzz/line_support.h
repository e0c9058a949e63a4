#pragma once
// For the targets that drive the caller's line: a remote caller at 38400
// bps on a fake back-end of the target's own, the program's clock standing
// still and no watchdog allowed to end the program.
#include "door/comm/comm.h"
#include "door/orb.h"
#include "door/session/wait.h"
#include "fuzz_support.h"
#include "support/fake_comm_driver.h"
#include "tasker/slice.h"

namespace fuzz {

// The driver is installed once; the port is opened anew for each input, so
// every input starts on a fresh line. fossil: what OrbCommOpen is told.
template <class Line> Line& open_fake_line(bool fossil) {
    static testing_support::FakeCommDriver<Line> driver(true);
    static const bool ready = [] {
        fake_clock();
        tasker_type = tasker::linux_host;
        statusline = 0;
        door::set_comm_driver(&driver);
        door::set_end_hook([](int) { FUZZ_CHECK(false); });
        return true;
    }();
    (void)ready;
    OrbCommClose();
    OrbBaudRate = 38400;
    OrbFOSSIL = fossil ? 1 : 0;
    OrbCommOpen(1);
    FUZZ_CHECK(port_open == 1 && driver.line != nullptr);
    return *driver.line;
}

} // namespace fuzz
