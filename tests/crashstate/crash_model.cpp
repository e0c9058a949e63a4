#include "crashstate/crash_model.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string_view>

#include "support/scratch.h"

namespace crash_model {

namespace {

using Kind = FsCall::Kind;

// One change of the run, on the model's own file ids (an inode number may
// be reused within a run once its file is gone).
struct Change {
    Kind kind;
    std::size_t call = 0; // its place in the run
    std::uint64_t file = 0;
    std::string name, target;
    std::uint64_t offset = 0;
    std::string bytes;
    bool extends = false; // a write past the file's end: it may land as NULs
};

struct Image {
    std::map<std::string, std::uint64_t> names;
    std::map<std::uint64_t, std::string> contents;
};

// What one sync covers: a file's own changes, or the names of one directory.
struct Sync {
    std::uint64_t file = 0; // 0: a directory's
    std::string directory;
    bool operator==(const Sync&) const = default;
};

struct Model {
    Image initial;
    std::vector<Change> changes;
    // Per call of the run: what a sync covers, or nullopt when the call
    // changed something.
    std::vector<std::optional<Sync>> syncs;
};

bool is_directory_change(Kind kind) {
    return kind == Kind::create || kind == Kind::rename || kind == Kind::remove;
}

// The directory a name stands in, as the directory syncs name it: "voted"
// for "voted/x", "." for a name in the working directory.
std::string directory_of(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? "." : std::string(name.substr(0, slash));
}

std::string synced_directory(std::string_view directory) {
    while (directory.size() > 1 && directory.ends_with('/')) directory.remove_suffix(1);
    while (directory.starts_with("./")) directory.remove_prefix(2);
    return directory.empty() ? "." : std::string(directory);
}

void apply(Image& image, const Change& change, bool as_nuls) {
    switch (change.kind) {
    case Kind::create:
        image.names[change.name] = change.file;
        image.contents.try_emplace(change.file);
        break;
    case Kind::rename:
        if (auto at = image.names.find(change.name);
            at != image.names.end() && at->second == change.file)
            image.names.erase(at);
        // A rename that lasted brings its file along, though the name it
        // was made under did not last, nor any of its bytes.
        image.names[change.target] = change.file;
        image.contents.try_emplace(change.file);
        break;
    case Kind::remove:
        if (auto at = image.names.find(change.name);
            at != image.names.end() && at->second == change.file)
            image.names.erase(at);
        break;
    case Kind::write: {
        std::string& content = image.contents[change.file];
        const std::size_t end = change.offset + change.bytes.size();
        if (content.size() < end) content.resize(end, '\0');
        if (!as_nuls) content.replace(change.offset, change.bytes.size(), change.bytes);
        break;
    }
    case Kind::truncate:
        image.contents[change.file].resize(change.offset, '\0');
        break;
    case Kind::sync_file:
    case Kind::sync_directory:
        break;
    }
}

// The run on the model's file ids, with every change applied once to learn
// which file each rename and removal concerned and which writes extend.
Model model_of(const Snapshot& before, const std::vector<FsCall>& run) {
    Model model;
    std::map<std::uint64_t, std::uint64_t> ids; // inode -> file id
    std::uint64_t next_id = 1;
    for (const auto& [name, inode] : before.inodes) {
        auto [at, fresh] = ids.try_emplace(inode, next_id);
        if (fresh) {
            model.initial.contents[next_id] = before.files.at(name);
            ++next_id;
        }
        model.initial.names[name] = at->second;
    }
    const auto id_of = [&](std::uint64_t inode) {
        auto [at, fresh] = ids.try_emplace(inode, next_id);
        if (fresh) model.initial.contents[next_id++];
        return at->second;
    };
    Image all = model.initial;
    for (std::size_t i = 0; i < run.size(); ++i) {
        const FsCall& call = run[i];
        Change change{call.kind, i, 0, call.name, call.target, call.offset, call.bytes, false};
        switch (call.kind) {
        case Kind::create:
            change.file = next_id++;
            ids[call.inode] = change.file;
            break;
        case Kind::rename:
        case Kind::remove:
            change.file = all.names.contains(call.name) ? all.names.at(call.name) : 0;
            break;
        case Kind::write:
            change.file = id_of(call.inode);
            change.extends = call.offset + call.bytes.size() > all.contents[change.file].size();
            break;
        case Kind::truncate:
            change.file = id_of(call.inode);
            break;
        case Kind::sync_file:
            model.syncs.push_back(Sync{id_of(call.inode), {}});
            continue;
        case Kind::sync_directory:
            model.syncs.push_back(Sync{0, synced_directory(call.name)});
            continue;
        }
        model.syncs.push_back(std::nullopt);
        apply(all, change, false);
        model.changes.push_back(std::move(change));
    }
    return model;
}

bool synced_by(const Model& model, const Sync& covering, std::size_t after, std::size_t prefix) {
    for (std::size_t j = after + 1; j < prefix; ++j)
        if (model.syncs[j] && *model.syncs[j] == covering) return true;
    return false;
}

// Whether syncs among the first `prefix` calls, after the change, cover it:
// a name's change lasts once its own directory is synced, and a rename
// across two directories once both are.
bool synced(const Model& model, const Change& change, std::size_t prefix) {
    if (!is_directory_change(change.kind))
        return synced_by(model, Sync{change.file, {}}, change.call, prefix);
    if (!synced_by(model, Sync{0, directory_of(change.name)}, change.call, prefix)) return false;
    return change.kind != Kind::rename ||
           synced_by(model, Sync{0, directory_of(change.target)}, change.call, prefix);
}

Files files_of(const Image& image) {
    Files files;
    for (const auto& [name, id] : image.names) files[name] = image.contents.at(id);
    return files;
}

} // namespace

Snapshot snapshot() {
    Snapshot taken;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().lexically_relative(".").string();
        struct stat info {};
        if (::lstat(name.c_str(), &info) != 0) continue;
        taken.files[name] = testing_support::read_file(name);
        taken.inodes[name] = static_cast<std::uint64_t>(info.st_ino);
    }
    return taken;
}

States crash_states(const Snapshot& before, const std::vector<FsCall>& run) {
    const Model model = model_of(before, run);
    std::map<Files, std::size_t> seen; // each state and the longest prefix that leaves it
    States states;
    for (std::size_t prefix = 0; prefix <= run.size(); ++prefix) {
        std::vector<const Change*> made, open;
        for (const Change& change : model.changes) {
            if (change.call >= prefix) break;
            made.push_back(&change);
            if (!synced(model, change, prefix)) open.push_back(&change);
        }
        // Each open change: absent (0), made (1), or, for an extending
        // write, its length of NULs (2).
        std::vector<int> choice(open.size(), 0);
        for (;;) {
            Image image = model.initial;
            std::size_t next_open = 0;
            for (const Change* change : made) {
                int how = 1;
                if (next_open < open.size() && open[next_open] == change) how = choice[next_open++];
                if (how != 0) apply(image, *change, how == 2);
            }
            ++states.enumerated;
            auto [at, fresh] = seen.try_emplace(files_of(image), prefix);
            if (!fresh) at->second = std::max(at->second, prefix);
            std::size_t digit = 0;
            for (; digit < open.size(); ++digit) {
                const int most = open[digit]->kind == Kind::write && open[digit]->extends ? 2 : 1;
                if (++choice[digit] <= most) break;
                choice[digit] = 0;
            }
            if (digit == open.size()) break;
        }
    }
    for (auto& [files, prefix] : seen) states.distinct.push_back({files, prefix});
    return states;
}

} // namespace crash_model
