#pragma once
// libtelnet, loaded when the door first speaks telnet to a caller: a
// session on standard I/O, a serial line or a raw socket never maps it (nor
// the zlib it brings), and starts that much sooner. The members are the
// calls the telnet codec makes, typed from the library's own header.
#include <cstddef> // libtelnet.h uses size_t without including its header

#include <libtelnet.h>

#include <string>

namespace door {

struct TelnetLibrary {
    decltype(&::telnet_init) telnet_init = nullptr;
    decltype(&::telnet_free) telnet_free = nullptr;
    decltype(&::telnet_negotiate) telnet_negotiate = nullptr;
    decltype(&::telnet_recv) telnet_recv = nullptr;
    decltype(&::telnet_send) telnet_send = nullptr;
};

// Loaded on the first call; nullptr when the library, or a name in it, is
// missing, and problem (when given) says why.
const TelnetLibrary* telnet_library(std::string* problem = nullptr);

// Fills library from the shared library of that name, which stays loaded
// once every name is found; false, nothing kept and problem told why,
// otherwise.
bool load_telnet_library(const char* name, TelnetLibrary& library, std::string* problem = nullptr);

} // namespace door
