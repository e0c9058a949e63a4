// The product code's include lines: layers talk downwards only, so do the
// sub-folders inside a layer, and the files of one folder never depend on
// each other round in a circle.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A layer may include its own files and those of layers ranked lower.
const std::map<std::string, int, std::less<>> layer_rank{
    {"host", 0}, {"screen", 1}, {"tasker", 1}, {"door", 2}, {"app", 3}};

// Inside a layer, a folder may include its own files and those of folders
// ranked lower; two of one rank use neither the other. Every folder that
// holds product code is listed (docs/CODE-MAP.md says what each holds).
const std::map<std::string, int, std::less<>> folder_rank{
    {"host", 0},         // the layers below door/ have no sub-folders
    {"screen", 0},       //
    {"tasker", 0},       //
    {"door", 0},         // orb.h, the library's public header
    {"door/comm", 1},    // the caller's line
    {"door/output", 2},  // what the caller and the sysop see
    {"door/session", 3}, // the record, the readers, the waits and the exit
    {"door/console", 4}, // chat, the shell, the repaint
    {"door/input", 5},   // the key wait
    {"door/watch", 5},   // the session socket
    {"door/startup", 6}, // OrbInitialize
    {"app/booths", 0},   // the booth files
    {"app/screens", 1},  // the caller's screens
    {"app/report", 2},   // the sysop's report
    {"app/admin", 3},    // the sysop's commands
    {"app", 4},          // main.cpp
};

struct Include {
    std::string from; // "door/comm/comm.cpp"
    std::string to;   // "door/session/wait.h"
    std::string arrow() const { return from + " -> " + to; }
};

std::string layer_of(std::string_view path) {
    return std::string(path.substr(0, path.find('/')));
}

std::string folder_of(std::string_view path) {
    return std::string(path.substr(0, path.rfind('/')));
}

// A header and its source are one module: "door/comm/comm".
std::string module_of(std::string_view path) {
    return std::string(path.substr(0, path.rfind('.')));
}

// The quoted includes of one file.
std::vector<std::string> quoted_includes(const fs::path& file) {
    std::vector<std::string> found;
    std::ifstream in(file);
    std::string line;
    constexpr std::string_view directive = "#include \"";
    while (std::getline(in, line)) {
        if (!line.starts_with(directive)) continue;
        std::size_t end = line.find('"', directive.size());
        if (end != std::string::npos)
            found.push_back(line.substr(directive.size(), end - directive.size()));
    }
    return found;
}

// Every product file, as "door/comm/comm.cpp".
std::vector<std::string> product_files() {
    std::vector<std::string> files;
    const fs::path root(POLLWICK_SOURCE_DIR);
    for (const auto& [layer, rank] : layer_rank)
        for (const auto& entry : fs::recursive_directory_iterator(root / layer)) {
            std::string name = entry.path().lexically_relative(root).generic_string();
            if (name.ends_with(".h") || name.ends_with(".cpp")) files.push_back(name);
        }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<Include> product_includes() {
    const fs::path root(POLLWICK_SOURCE_DIR);
    std::vector<Include> includes;
    for (const std::string& name : product_files())
        for (std::string& to : quoted_includes(root / name))
            includes.push_back({name, std::move(to)});
    return includes;
}

using Graph = std::map<std::string, std::set<std::string>>;

// One cycle of graph as "a -> b -> a", or nothing.
std::string find_cycle(const Graph& graph) {
    std::map<std::string, int> state; // 1 on the path, 2 done
    std::vector<std::string> path;
    std::string cycle;
    auto visit = [&](auto& self, const std::string& node) -> void {
        state[node] = 1;
        path.push_back(node);
        if (auto edges = graph.find(node); edges != graph.end()) {
            for (const std::string& next : edges->second) {
                if (!cycle.empty()) break;
                if (state[next] == 1) {
                    for (auto at = std::find(path.begin(), path.end(), next); at != path.end();
                         ++at)
                        cycle += *at + " -> ";
                    cycle += next;
                } else if (state[next] == 0) {
                    self(self, next);
                }
            }
        }
        path.pop_back();
        state[node] = 2;
    };
    for (const auto& [node, edges] : graph)
        if (cycle.empty() && state[node] == 0) visit(visit, node);
    return cycle;
}

// Arrows that still run the wrong way, each "file -> header"; take one out
// once its include is gone (the tests fail on one that is no longer there).
const std::set<std::string, std::less<>> known_arrows{};

TEST(Layers, NoIncludeRunsUpALayer) {
    std::vector<Include> includes = product_includes();
    ASSERT_GT(includes.size(), 100u) << "the include lines were not read";
    for (const Include& include : includes) {
        std::string from = layer_of(include.from);
        auto to = layer_rank.find(layer_of(include.to));
        if (to == layer_rank.end() || to->first == from) continue;
        EXPECT_LT(to->second, layer_rank.at(from)) << include.from << " includes " << include.to;
    }
}

TEST(Layers, EveryFolderOfProductCodeHasARank) {
    for (const std::string& file : product_files())
        EXPECT_TRUE(folder_rank.contains(folder_of(file)))
            << folder_of(file) << "/ (of " << file << ") is not in folder_rank";
}

TEST(Layers, NoIncludeRunsUpAFolderOfItsLayer) {
    for (const Include& include : product_includes()) {
        if (layer_of(include.from) != layer_of(include.to)) continue;
        if (known_arrows.contains(include.arrow())) continue;
        auto from = folder_rank.find(folder_of(include.from));
        auto to = folder_rank.find(folder_of(include.to));
        if (from == folder_rank.end() || to == folder_rank.end() || from == to) continue;
        EXPECT_LT(to->second, from->second) << include.from << " includes " << include.to;
    }
}

TEST(Layers, TheCycleCheckFindsACycle) {
    EXPECT_EQ(find_cycle({{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}}), "a -> b -> c -> a");
    EXPECT_EQ(find_cycle({{"a", {"b", "c"}}, {"b", {"c"}}}), "");
}

TEST(Layers, NoCycleAmongTheModulesOfAFolder) {
    std::map<std::string, Graph> graphs; // by folder
    for (const Include& include : product_includes()) {
        if (folder_of(include.from) != folder_of(include.to)) continue;
        if (known_arrows.contains(include.arrow())) continue;
        std::string from = module_of(include.from);
        std::string to = module_of(include.to);
        if (from != to) graphs[folder_of(include.from)][from].insert(to);
    }
    ASSERT_GT(graphs.size(), 5u) << "the folders were not read";
    for (const auto& [folder, graph] : graphs)
        EXPECT_EQ(find_cycle(graph), "") << "in " << folder << "/";
}

TEST(Layers, EveryKnownArrowIsStillThere) {
    std::set<std::string, std::less<>> unseen(known_arrows.begin(), known_arrows.end());
    for (const Include& include : product_includes()) unseen.erase(include.arrow());
    for (const std::string& gone : unseen)
        ADD_FAILURE() << gone << " is listed as known but no longer there: take it out";
}

} // namespace
