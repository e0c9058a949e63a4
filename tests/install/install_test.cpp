// The install rules, run on this test's own build directory into a scratch
// DESTDIR: what lands where, byte for byte, and a manual page that man
// renders without a warning.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

// This follows the stage directory in every installed path, and its leading slash is what joins
// the two when they are concatenated.
constexpr std::string_view prefix = "/usr/local";

// A file that cannot be opened reads as an empty string, not as an error, so a comparison of two
// files means something only once the target is known to exist.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The cmake that configured the build directory, from its cache.
std::string cmake_of(const fs::path& build) {
    // A cache line such as CMAKE_COMMAND:INTERNAL=/usr/bin/cmake yields /usr/bin/cmake. Without a
    // cache or without that line, the plain name is left for the shell to find on PATH.
    std::istringstream cache(read_file(build / "CMakeCache.txt"));
    constexpr std::string_view key = "CMAKE_COMMAND:INTERNAL=";
    for (std::string line; std::getline(cache, line);)
        if (line.starts_with(key)) return line.substr(key.size());
    return "cmake";
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// command through /bin/sh, its output and errors kept apart in the scratch directory.
Outcome run(const testing_support::ScratchDirectory& scratch, const std::string& command) {
    // Each run reuses these two files and the shell truncates them, so both are read into the
    // Outcome before another run can start.
    const std::string out = scratch / "run.out";
    const std::string err = scratch / "run.err";
    const int raw = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
    Outcome result;
    // std::system returns a wait status, not an exit code. The code can be taken out only after a
    // normal exit; anything else is reported as -1, which no exit code can equal.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = read_file(out);
    result.err = read_file(err);
    return result;
}

class Install : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so nothing is installed
        // without a scratch path.
        ASSERT_FALSE(scratch_.path().empty());
        const fs::path build = fs::path(POLLWICK_BINARY).parent_path();
        installed_ =
            run(scratch_, "DESTDIR='" + stage() + "' '" + cmake_of(build) + "' --install '" +
                              build.string() + "' --prefix " + std::string(prefix));
    }
    std::string stage() const { return scratch_ / "stage"; }
    fs::path under_prefix(std::string_view relative) const {
        // The prefix is appended as text because fs::path's slash operator drops its left side
        // when the right side is absolute, which would point at the real /usr/local.
        return fs::path(stage() + std::string(prefix)) / relative;
    }

    testing_support::ScratchDirectory scratch_;
    Outcome installed_;
};

TEST_F(Install, PutsEveryFileWhereTheManualSays) {
    ASSERT_EQ(installed_.status, 0) << installed_.out << installed_.err;

    const fs::path source = POLLWICK_SOURCE_DIR;
    std::vector<std::pair<std::string, fs::path>> expected = {
        {"share/man/man1/pollwick.1", source / "docs/pollwick.1"},
        {"share/doc/pollwick/SYSOP.md", source / "docs/SYSOP.md"},
    };
    // Walking the source tree means a newly added example is expected without a change here.
    // Subdirectories are kept, since the path relative to examples is what gets appended.
    for (const auto& entry : fs::recursive_directory_iterator(source / "examples")) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = fs::relative(entry.path(), source / "examples");
        expected.emplace_back("share/doc/pollwick/examples/" + relative.string(), entry.path());
    }
    // Two entries are fixed, so a third proves that at least one example was found and that the
    // loop below really checks some.
    ASSERT_GT(expected.size(), 2u);
    for (const auto& [relative, original] : expected) {
        SCOPED_TRACE(relative);
        const fs::path target = under_prefix(relative);
        ASSERT_TRUE(fs::is_regular_file(target));
        EXPECT_EQ(read_file(target), read_file(original));
    }

    // The program is checked for presence, its owner's execute bit and a size, not byte for byte,
    // as cmake may rewrite a binary's run path while installing it.
    const fs::path door = under_prefix("bin/pollwick");
    ASSERT_TRUE(fs::is_regular_file(door));
    EXPECT_NE(fs::status(door).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_GT(fs::file_size(door), 0u);
}

TEST_F(Install, ManualPageRendersWithoutWarnings) {
    ASSERT_EQ(installed_.status, 0) << installed_.out << installed_.err;
    // The locale and width are fixed so that the rendering does not depend on the environment of
    // whoever runs the test.
    const Outcome man = run(scratch_, "LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l '" +
                                          under_prefix("share/man/man1/pollwick.1").string() + "'");
    EXPECT_EQ(man.status, 0);
    EXPECT_EQ(man.err, "");
    for (const char* section : {"POLLWICK(1)", "SYNOPSIS", "OPTIONS", "CONFIGURATION FILE",
                                "DROP FILES", "EXIT STATUS", "SIGNALS", "ENVIRONMENT", "FILES"})
        EXPECT_NE(man.out.find(section), std::string::npos) << section;
}

} // namespace
