#pragma once
// The files a test gives the door it starts: DOOR.SYS (36 lines ending in
// CR LF, each "0" but for those given) and the configuration.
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

// The configuration of a GAP door whose drop files lie in directory.
inline std::string door_cfg(const std::string& directory, std::string_view locked_rate = "0") {
    return "GAP\n" + directory + "\nThe Rusty Anchor\nMara Quill\n" + std::string(locked_rate) +
           "\n";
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
