#pragma once
// The Orb comm operations' own state.
#include <cstdint>

extern std::int16_t port_open;
