#pragma once
// The status line on rows 24-25.

#include <cstdint>

void DrawStatusLine();

namespace door {
// DrawStatusLine for a caller that has just worked out OrbTimeOn.
void draw_status_line(std::int16_t time_on);
} // namespace door
