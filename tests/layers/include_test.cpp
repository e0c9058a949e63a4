// The product code's include lines: layers talk downwards only, and the
// files of one folder never depend on each other round in a circle.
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

// A folder may include its own files and those of folders ranked lower.
const std::map<std::string, int, std::less<>> layer_rank{
    {"host", 0}, {"screen", 1}, {"tasker", 1}, {"door", 2}, {"app", 3}};

struct Include {
    std::string from; // "door/comm/comm.cpp"
    std::string to;   // "door/session/wait.h"
};

std::string folder_of(std::string_view path) {
    return std::string(path.substr(0, path.find('/')));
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

std::vector<Include> product_includes() {
    std::vector<Include> includes;
    const fs::path root(POLLWICK_SOURCE_DIR);
    for (const auto& [folder, rank] : layer_rank) {
        for (const auto& entry : fs::directory_iterator(root / folder)) {
            std::string name = folder + "/" + entry.path().filename().string();
            if (!name.ends_with(".h") && !name.ends_with(".cpp")) continue;
            for (std::string& to : quoted_includes(entry.path()))
                includes.push_back({name, std::move(to)});
        }
    }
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

TEST(Layers, NoIncludeRunsUpALayer) {
    std::vector<Include> includes = product_includes();
    ASSERT_GT(includes.size(), 100u) << "the include lines were not read";
    for (const Include& include : includes) {
        std::string from = folder_of(include.from);
        auto to = layer_rank.find(folder_of(include.to));
        if (to == layer_rank.end() || to->first == from) continue;
        EXPECT_LT(to->second, layer_rank.at(from)) << include.from << " includes " << include.to;
    }
}

TEST(Layers, TheCycleCheckFindsACycle) {
    EXPECT_EQ(find_cycle({{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}}), "a -> b -> c -> a");
    EXPECT_EQ(find_cycle({{"a", {"b", "c"}}, {"b", {"c"}}}), "");
}

struct FolderCase {
    std::string_view folder;
    // Arrows that still run the wrong way, each "file -> header"; remove one
    // from here once its include is gone.
    std::set<std::string> known;
};

TEST(Layers, NoCycleAmongTheModulesOfAFolder) {
    const std::vector<FolderCase> cases{
        {"host", {}},
        {"screen", {}},
        {"tasker", {}},
        {"door", {}},
        {"app",
         {
             // The booth file layer's own parts take their types from its
             // public header, whose source uses them.
             "app/booths/files.cpp -> app/booths/records.h",
             "app/booths/files.cpp -> app/booths/change_in_place.h",
             "app/booths/files.cpp -> app/booths/vote_scan.h",
         }},
    };
    std::vector<Include> includes = product_includes();
    for (const FolderCase& c : cases) {
        Graph graph;
        std::set<std::string> unseen = c.known;
        for (const Include& include : includes) {
            if (folder_of(include.from) != c.folder || folder_of(include.to) != c.folder) continue;
            const std::string arrow = include.from + " -> " + include.to;
            if (c.known.contains(arrow)) {
                unseen.erase(arrow);
                continue;
            }
            std::string from = module_of(include.from);
            std::string to = module_of(include.to);
            if (from != to) graph[from].insert(to);
        }
        EXPECT_EQ(find_cycle(graph), "") << "in " << c.folder << "/";
        for (const std::string& gone : unseen)
            ADD_FAILURE() << gone << " is listed as known but no longer there: take it out";
    }
}

} // namespace
