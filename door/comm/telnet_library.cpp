/*
 * Looks up the libtelnet calls at run time and hands them out as one table of pointers. The first
 * request does the load, and its outcome stands for the rest of the run: later requests get the
 * same table, or nullptr and the same reason, without another try.
 */
#include "door/comm/telnet_library.h"

#include "host/shared_library.h"

namespace door {
namespace {

// The soname of Debian's libtelnet2, whose header the door is built with.
constexpr const char* telnet_soname = "libtelnet.so.2";

bool find_all(host::SharedLibrary& shared, TelnetLibrary& t) {
    return shared.find("telnet_init", t.telnet_init) && shared.find("telnet_free", t.telnet_free) &&
           shared.find("telnet_negotiate", t.telnet_negotiate) &&
           shared.find("telnet_recv", t.telnet_recv) && shared.find("telnet_send", t.telnet_send);
}

} // namespace

bool load_telnet_library(const char* name, TelnetLibrary& library, std::string* problem) {
    host::SharedLibrary shared(name);
    if (!shared || !find_all(shared, library)) {
        // find_all stops at the first missing name, so members before it may already be set.
        library = TelnetLibrary{};
        if (problem != nullptr) *problem = shared.problem();
        return false;
    }
    shared.keep(); // codecs call into it to the end
    return true;
}

const TelnetLibrary* telnet_library(std::string* problem) {
    static TelnetLibrary library;
    static std::string why;
    static const bool loaded = load_telnet_library(telnet_soname, library, &why);
    if (!loaded && problem != nullptr) *problem = why;
    return loaded ? &library : nullptr;
}

} // namespace door
