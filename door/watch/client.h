#pragma once
// The sysop's end of a session socket, shared by `who` and `watch`.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/session/cmdline.h"
#include "door/watch/protocol.h"
#include "host/fd.h"

namespace door::watch {

struct Link {
    host::Fd fd;
    Reader reader{watcher_rules()};
};

enum class Opened { ok, stale, refused_user, failed };
// Connects, checks that the session runs as this user (or that this is
// root), says hello with the wish and reads the session's hello and info,
// all within limit_ms.
struct OpenedLink {
    Opened result = Opened::failed;
    Link link;
    std::vector<std::string> info; // the who line's fields
};
OpenedLink open_link(const std::string& path, std::uint8_t wish, int limit_ms);
// The first half of open_link, which does not wait: connected, the user
// checked and the hello sent; the session's hello and info are still to come.
OpenedLink connect_link(const std::string& path, std::uint8_t wish);

enum class Got { message, timeout, closed };
// The next message from the session, waiting at most limit_ms in all (-1:
// no limit), however slowly its bytes come.
Got next_message(Link& link, Message& message, int limit_ms);

// A subcommand's words (those after its name) read as the door's command
// line, so --sessions DIR is spelled the same everywhere; the positional
// arguments follow the program's name.
door::ParsedCommandLine parse_words(int argc, char** argv);
// The directory --sessions names, or the default.
std::string sessions_directory(const door::CommandLine& line);

// Printable code page 437 only, for the sysop's terminal: a session's
// texts never carry escape sequences there.
std::string printable(std::string_view text);

// Text for the sysop's terminal or a pipe: UTF-8 on a terminal, CP437 otherwise.
std::string for_output(std::string_view cp437);

} // namespace door::watch
