/*
 * Turns the outcome of loading libtelnet and ncursesw into a Finding for the report, and names the
 * package to install. A missing library is a fault only if this node's own caller needs it;
 * otherwise it is a note, which leaves the exit status alone.
 */
#include "app/admin/check_libraries.h"

namespace check {

Finding telnet_finding(bool loads, std::string_view problem, bool telnet_caller) {
    if (loads)
        return {Verdict::ok,
                telnet_caller ? "loads, for this node's telnet caller"
                              : "loads, for a telnet caller",
                {}};
    // A string and not the view, so that the sentence can be joined on with +.
    const std::string why(problem);
    if (telnet_caller)
        return {Verdict::fault,
                why + ": this node's drop file puts its caller on a telnet socket (comm type 2), "
                      "whom the door refuses without it",
                "install the package libtelnet2"};
    return {Verdict::note,
            why + "; this node's caller is not on telnet, but a telnet caller would be refused: "
                  "install the package libtelnet2 for one",
            {}};
}

Finding curses_finding(bool loads, std::string_view problem) {
    if (loads) return {Verdict::ok, "loads, for the sysop's screen", {}};
    // A missing libtinfo is named by the loader; libncursesw6 brings it otherwise.
    const bool tinfo = problem.find("libtinfo") != std::string_view::npos;
    // A reason that mentions libtinfo leads to libtinfo6, and any other to libncursesw6.
    return {Verdict::note,
            std::string(problem) +
                "; the door runs without the sysop's screen and refuses a local logon: install "
                "the package " +
                (tinfo ? "libtinfo6" : "libncursesw6"),
            {}};
}

} // namespace check
