#pragma once
// The session's logon time.
#include <cstdint>

extern std::uint16_t timeonh, timeonm, timeons;
// Time of day in whole seconds since midnight, from host::clock().
std::int32_t seconds_of_day();

namespace door {
// A caller on a line: a local logon has no rate.
bool remote_session();
// OrbTimeOn and OrbTimeLeft as they were at now (a seconds_of_day), for a
// caller that has just read the clock.
std::int16_t time_on_at(std::int32_t now);
std::int16_t time_left_at(std::int32_t now);
} // namespace door
