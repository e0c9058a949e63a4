// OrbWho: one line for every session in the sessions directory,
// from the session itself; a socket nobody answers on any more is removed.
#include "door/orb.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "door/session/cmdline.h"
#include "door/watch/client.h"
#include "door/watch/protocol.h"
#include "door/watch/registry.h"
#include "host/cp437.h"
#include "host/signals.h"
#include "host/unixsock.h"

namespace {

using namespace door::watch;

// A session busy in a shell of its own answers later than this; one limit
// for its whole answer, so no session holds the listing up for longer.
constexpr int answer_limit_ms = 2000;

// The who line for the sysop's terminal (UTF-8) or a pipe (code page 437,
// with the letters at 0x80-0x9F in ASCII: on a terminal that is not UTF-8,
// where such a pipe mostly ends, they are C1 control codes).
std::string for_sysop(std::string_view cp437) {
    return ::isatty(STDOUT_FILENO) ? host::cp437_to_utf8(cp437) : host::cp437_without_c1(cp437);
}

std::string field_at(const std::vector<std::string>& fields, std::size_t at) {
    return at < fields.size() ? printable(fields[at]) : std::string();
}

std::string row(const SessionEntry& entry, std::string_view rest) {
    std::array<char, 32> numbers{};
    std::snprintf(numbers.data(), numbers.size(), "%4d %7d  ", entry.name.node,
                  static_cast<int>(entry.name.pid));
    return std::string(numbers.data()) + std::string(rest);
}

std::string describe(const std::vector<std::string>& info) {
    std::array<char, 256> text{};
    std::snprintf(text.data(), text.size(), "%-24.24s %-14.14s %4s %5s  %s",
                  field_at(info, 2).c_str(), field_at(info, 3).c_str(), field_at(info, 4).c_str(),
                  field_at(info, 5).c_str(), field_at(info, 6).c_str());
    return text.data();
}

std::string session_line(const SessionEntry& entry) {
    OpenedLink opened = open_link(entry.path, wish_info, answer_limit_ms);
    switch (opened.result) {
    case Opened::ok:
        return row(entry, describe(opened.info));
    case Opened::stale:
        host::remove_socket(entry.path);
        return row(entry, "(gone; its stale socket was removed)");
    case Opened::refused_user:
        return row(entry, "(runs as another user: not asked)");
    case Opened::failed:
        break;
    }
    return row(entry, "(not answering)");
}

} // namespace

int OrbWho(int argc, char** argv) {
    host::install_signal_handlers(); // a session that goes away is no SIGPIPE
    door::ParsedCommandLine parsed = parse_words(argc, argv);
    if (!parsed.error.empty()) {
        std::fputs(for_output(parsed.error).c_str(), stderr);
        return 1;
    }
    const std::string directory = sessions_directory(parsed.command_line);
    const std::vector<SessionEntry> sessions = list_sessions(directory);
    if (sessions.empty()) {
        std::printf("No session is running (sessions directory %s).\n", directory.c_str());
        return 0;
    }
    std::printf("Node     PID  %-24s %-14s %4s %5s  %s\n", "Caller", "Channel", "On", "Left",
                "Doing");
    for (const SessionEntry& entry : sessions)
        std::fputs(for_sysop(session_line(entry) + "\n").c_str(), stdout);
    return 0;
}
