#pragma once
// The session's logon time.
#include <cstdint>

extern std::uint16_t timeonh, timeonm, timeons;
// Time of day in whole seconds since midnight, from host::clock().
std::int32_t seconds_of_day();

namespace door {
// A caller on a line: a local logon has no rate.
bool remote_session();
} // namespace door
