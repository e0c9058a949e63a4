#pragma once
// The caller the booth screens' tests and benchmarks start with: Night Owl
// at the sysop's console, logged on at now with an hour left, on the booth
// files' date of 21 December 1996, the application's settings as shipped.
#include <cstdint>
#include <cstring>

#include "app/screens/booths.h"
#include "app/screens/features.h"
#include "door/orb.h"
#include "door/session/session.h"
#include "host/clock.h"
#include "tasker/slice.h"

namespace testing_support {

inline void log_on_night_owl(const host::LocalTime& now) {
    tasker_type = tasker::linux_host;
    OrbBaudRate = 0;
    OrbAnsiColor = 1;
    OrbMinutesLeft = 60;
    statusline = 0;
    std::strcpy(OrbUserName, "Night Owl");
    timeonh = static_cast<std::uint16_t>(now.hour);
    timeonm = static_cast<std::uint16_t>(now.minute);
    timeons = static_cast<std::uint16_t>(now.second);
    date = {21, 12, 1996, 6};
    features::current = {};
}

} // namespace testing_support
