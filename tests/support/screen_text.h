#pragma once
// Reading the local cell screen in tests: rows as text, cells' attributes.
#include <cstdint>
#include <string>

namespace testing_support {

// Row 1-25 as 80 characters (code page 437 bytes as they are).
std::string screen_row(int row);
// Row 1-25 with trailing blanks removed.
std::string screen_row_trimmed(int row);
// The whole screen, rows joined by "\n", trailing blanks removed.
std::string screen_text();
std::uint8_t cell_char(int row, int column);
std::uint8_t cell_attr(int row, int column);

} // namespace testing_support
