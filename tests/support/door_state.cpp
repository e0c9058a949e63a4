/*
 * Keeps tests in one process from leaking state into each other. Making a SavedDoorState copies
 * each listed global into a closure that can write it back; destroying it first resets the
 * replaceable parts of the program and then runs those closures. end_by_throwing is the
 * counterpart for program ends: its hook lasts until that reset removes it, so a guard should be
 * alive when it is called.
 */
#include "support/door_state.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "app/booths/files.h"
#include "app/screens/booth_screen.h"
#include "app/screens/booths.h"
#include "app/screens/features.h"
#include "door/comm/backend.h"
#include "door/comm/caller_key_queue.h"
#include "door/comm/comm.h"
#include "door/comm/stdio_comm.h"
#include "door/orb.h"
#include "door/output/emulator.h"
#include "door/output/output.h"
#include "door/session/drop_files.h"
#include "door/session/line_reader.h"
#include "door/session/session.h"
#include "door/session/settings.h"
#include "door/session/wait.h"
#include "door/startup/channel_driver.h"
#include "door/startup/charset_probe.h"
#include "door/startup/startup.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/signals.h"
#include "screen/sysop_console.h"
#include "screen/teletype.h"
#include "screen/video.h"
#include "tasker/slice.h"

namespace testing_support {
namespace {

// Copies the value now and holds the global by reference, so the global has to outlive the
// closure.
template <class T> std::function<void()> kept(T& global) {
    return [&global, copy = global] { global = copy; };
}

// Arrays need their own overload: a capture initialised from an array would keep a mere pointer to
// it, and arrays cannot be assigned.
template <class T, std::size_t N> std::function<void()> kept(T (&global)[N]) {
    std::array<T, N> copy;
    std::copy(std::begin(global), std::end(global), copy.begin());
    return [&global, copy] { std::copy(copy.begin(), copy.end(), std::begin(global)); };
}

// The seams back to the program's own, in the order the door would
// release them: the caller's line first, then what it ran on.
void restore_seams() {
    // Nothing here was saved beforehand. Each call sets a fixed state, so a hook or fake installed
    // before the guard was made does not come back.
    door::set_dropfile_override("");
    door::set_comm_channel("");
    door::set_local_logon(false);
    door::set_comm_driver(nullptr);
    door::set_end_hook(nullptr);
    door::reset_emulator();
    door::output_rests();
    door::reset_caller_keys();
    door::forget_probe_answers();
    door::clear_settings();
    booths::fault_seam::clear_faults();
    booths::fault_seam::set_rewrite_hook(nullptr);
    booths::fault_seam::reset_lock_wait();
    screen::fail_window_allocations(false);
    screen::set_window_failure_report(nullptr);
    screen::forget_shown();
    tasker::set_probes(nullptr);
    host::clear_hangup_for_tests();
    host::set_console(nullptr);
    host::set_clock(nullptr);
}

} // namespace

// Only takes copies and changes nothing. A global missing from this list carries a test's value
// into the next test.
SavedDoorState::SavedDoorState()
    : restore_{// The session record.
               kept(OrbUserName), kept(OrbUserFirstName), kept(OrbDoorName), kept(OrbCityState),
               kept(OrbPhoneNumber), kept(OrbBBSName), kept(OrbSysopName), kept(OrbAlias),
               kept(OrbAnsiColor), kept(OrbSecurityLevel), kept(OrbMinutesLeft), kept(OrbNode),
               kept(OrbErrorCorrecting), kept(OrbNonStandardIRQ), kept(OrbFOSSIL),
               kept(OrbSerialPort), kept(OrbBaudRate), kept(OrbLockedBaudRate), kept(OrbDropToDOS),
               kept(doorfilepath), kept(statusline), kept(help), kept(chat),
               // The door's own.
               kept(gfilename), kept(gline), kept(timeonh), kept(timeonm), kept(timeons),
               kept(port_open), kept(tasker_type),
               // The screen.
               kept(UIFore), kept(UIBack), kept(UIDirect),
               // The booth screens.
               kept(data_filename), kept(vtd_file), kept(date), kept(selected_votes),
               kept(features::current)} {}

SavedDoorState::~SavedDoorState() {
    // The seams go first, so that the saved values have the last word over anything a reset does
    // to a listed global.
    restore_seams();
    for (const auto& restore : restore_) restore();
}

// The throw unwinds through the door's own frames to the test, which can read the exit code from
// ProgramEnded.
void end_by_throwing() {
    door::set_end_hook([](int code) { throw ProgramEnded{code}; });
}

} // namespace testing_support
