#pragma once
// DOOR.SYS files for tests that start the door: 36 lines ending in CR LF,
// each "0" but for those given.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace testing_support {

inline std::string door_sys(std::initializer_list<std::pair<int, std::string_view>> lines) {
    std::string text;
    for (int number = 1; number <= 36; ++number) {
        std::string_view line = "0";
        for (const auto& [given, value] : lines)
            if (given == number) line = value;
        text.append(line).append("\r\n");
    }
    return text;
}

// A local caller, so that the reader of the GAP keyword has a complete file
// whatever it checks.
inline std::string local_door_sys() {
    return door_sys({{1, "COM0:"}, {3, "8"}, {4, "1"}, {10, "Dee Caller"}, {20, "GR"}});
}

// A caller on COM1 at rate, with ANSI colour and an hour left.
inline std::string remote_door_sys(std::string_view rate) {
    return door_sys({{1, "COM1:"}, {2, rate}, {10, "Ada Lovelace"}, {19, "60"}, {20, "GR"}});
}

} // namespace testing_support
