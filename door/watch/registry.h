#pragma once
// Where the sessions' sockets are and what they are called: one socket per
// session in the sessions directory, named after its node and process id.
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace door::watch {

// Beside the booth files, so every node of a BBS that shares them shares
// this too, with no set-up.
constexpr std::string_view default_sessions_directory = "sessions";

struct SessionName {
    int node = 0;
    pid_t pid = 0;
    bool operator==(const SessionName&) const = default;
};

// "node<N>-<PID>.sock"
std::string socket_name(SessionName session);
std::optional<SessionName> parse_socket_name(std::string_view name);

struct SessionEntry {
    SessionName name;
    std::string path; // directory/name
};
// Every socket in the directory named as a session's, by node then pid.
std::vector<SessionEntry> list_sessions(const std::string& directory);

// The entry that NODE|PID (or nothing, when there is only one) names;
// otherwise the sysop's message why not.
struct Choice {
    std::optional<SessionEntry> entry;
    std::string problem;
};
Choice choose_session(const std::vector<SessionEntry>& sessions, std::string_view wanted);

} // namespace door::watch
