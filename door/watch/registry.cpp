#include "door/watch/registry.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <dirent.h>
#include <memory>
#include <system_error>

namespace door::watch {
namespace {

std::optional<long> whole_number(std::string_view text) {
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

std::string numbers(const std::vector<const SessionEntry*>& entries) {
    std::string out;
    for (const SessionEntry* entry : entries) out += " " + std::to_string(entry->name.pid);
    return out;
}

} // namespace

std::string socket_name(SessionName session) {
    return "node" + std::to_string(session.node) + "-" + std::to_string(session.pid) + ".sock";
}

std::optional<SessionName> parse_socket_name(std::string_view name) {
    constexpr std::string_view prefix = "node", suffix = ".sock";
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return std::nullopt;
    name = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    std::optional<long> node = whole_number(name.substr(0, dash));
    std::optional<long> pid = whole_number(name.substr(dash + 1));
    if (!node || !pid || *node > 32767 || *pid < 1 || *pid > 0x3FFFFFFF) return std::nullopt;
    return SessionName{static_cast<int>(*node), static_cast<pid_t>(*pid)};
}

std::vector<SessionEntry> list_sessions(const std::string& directory) {
    std::vector<SessionEntry> found;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.c_str()));
    if (!dir) return found;
    while (const dirent* item = ::readdir(dir.get())) {
        if (std::optional<SessionName> name = parse_socket_name(item->d_name))
            found.push_back({*name, directory + "/" + item->d_name});
    }
    std::ranges::sort(found, [](const SessionEntry& a, const SessionEntry& b) {
        return a.name.node != b.name.node ? a.name.node < b.name.node : a.name.pid < b.name.pid;
    });
    return found;
}

Choice choose_session(const std::vector<SessionEntry>& sessions, std::string_view wanted) {
    if (sessions.empty()) return {std::nullopt, "No session is running."};
    if (wanted.empty()) {
        if (sessions.size() == 1) return {sessions.front(), {}};
        return {std::nullopt, "Several sessions are running: name a node or a process id."};
    }
    std::optional<long> number = whole_number(wanted);
    if (!number) return {std::nullopt, "Not a node number or process id: " + std::string(wanted)};
    std::vector<const SessionEntry*> on_node;
    for (const SessionEntry& entry : sessions)
        if (entry.name.node == *number) on_node.push_back(&entry);
    if (on_node.size() == 1) return {*on_node.front(), {}};
    if (on_node.size() > 1)
        return {std::nullopt, "Several sessions on node " + std::string(wanted) +
                                  ": name one by its process id:" + numbers(on_node)};
    for (const SessionEntry& entry : sessions)
        if (entry.name.pid == *number) return {entry, {}};
    return {std::nullopt, "No session on node or with process id " + std::string(wanted) + "."};
}

} // namespace door::watch
