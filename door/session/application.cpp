// The application's name, version and session log, as it told the door.
#include "door/session/application.h"

#include "door/orb.h"

namespace door {
namespace {

Application told;

} // namespace

std::string_view session_log_name = told.log_file;

const Application& application() {
    return told;
}

} // namespace door

void OrbSetApplication(const char* name, const char* version, const char* log_file) {
    door::told = {name, version, log_file, door::told.usage_more};
    door::session_log_name = door::told.log_file;
}

void OrbSetUsage(const char* more) {
    door::told.usage_more = more;
}
