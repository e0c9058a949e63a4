#pragma once
// What the application told the door of itself through OrbSetApplication.
#include <string>

namespace door {

struct Application {
    std::string name = "door";
    std::string version = "door";
    std::string log_file = "door.log";
};

const Application& application();

} // namespace door
