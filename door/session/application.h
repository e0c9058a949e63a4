#pragma once
// What the application told the door of itself through OrbSetApplication.
#include <string>
#include <string_view>

namespace door {

struct Application {
    std::string name = "door";
    std::string version = "door";
    std::string log_file = "door.log";
    std::string usage_more; // the application's own lines after the door's usage
};

const Application& application();

// The session log's file name the application gave; its data() ends in NUL.
extern std::string_view session_log_name;

} // namespace door
