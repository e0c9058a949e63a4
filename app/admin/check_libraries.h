#pragma once
// What `pollwick check` says of the libraries the door loads at run time:
// libtelnet for a telnet caller, ncursesw for the sysop's screen.
#include <string>
#include <string_view>

namespace check {

enum class Verdict { ok, note, fault };

struct Finding {
    Verdict verdict = Verdict::ok;
    std::string text; // what was found, or the problem
    std::string fix;  // a fault's mend; empty otherwise
};

// loads false: problem is the loader's reason. telnet_caller: this node's
// drop file puts its caller on a telnet socket, whom the door would refuse.
Finding telnet_finding(bool loads, std::string_view problem, bool telnet_caller);

// Without ncursesw the door runs without the sysop's screen: never a fault.
Finding curses_finding(bool loads, std::string_view problem);

} // namespace check
