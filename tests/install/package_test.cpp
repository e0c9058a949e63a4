// `make install` and `make uninstall` through the Makefile, on this test's
// build directory into a scratch DESTDIR, and the Debian package CPack
// builds from it: its files and the Depends worked out from the libraries.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

// A status of -1 stands for a command that did not exit by itself, for example one ended by a
// signal.
struct Outcome {
    int status = -1;
    std::string out; // standard output and error
};

// The command goes through the shell, and its output through a file that each run overwrites. In a
// pipeline the redirection belongs to the last command, so the text and the status are that
// command's. Paths are put in single quotes and must not contain one.
Outcome run(const testing_support::ScratchDirectory& scratch, const std::string& command) {
    const std::string out = scratch / "run.out";
    const int raw = std::system((command + " >'" + out + "' 2>&1").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testing_support::read_file(out)};
}

// Every path under root, relative to it.
std::set<std::string> tree(const fs::path& root) {
    // Directories are listed as well as files, so an empty directory left behind or wrongly
    // removed changes the set.
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.insert(fs::relative(entry.path(), root).string());
    return paths;
}

// The build directory is taken from where the tested program lies, so install and package are made
// from that same build.
const fs::path build = fs::path(POLLWICK_BINARY).parent_path();

std::string make(const std::string& target, const std::string& stage) {
    // The two POLLWICK macros must be string literals, as they are joined to their neighbours at
    // compile time. Variables given on the command line of make override plain assignments in the
    // Makefile.
    return "make -s -C '" POLLWICK_SOURCE_DIR "' BUILD='" + build.string() + "' DESTDIR='" + stage +
           "' PREFIX=/usr/local " + target;
}

// Stripping removes .symtab but keeps .dynsym, which the loader needs and which this search does
// not match.
bool has_symbols(const testing_support::ScratchDirectory& scratch, const std::string& binary) {
    return run(scratch, "readelf -S '" + binary + "'").out.find(".symtab") != std::string::npos;
}

// The tree as a sysop's machine has it before: directories the door shares
// with others, and someone else's files in them, which must stay.
TEST(MakeInstall, InstallsStrippedAndUninstallTakesBackExactlyThat) {
    testing_support::ScratchDirectory scratch;
    const std::string stage = scratch / "stage";
    for (const char* dir :
         {"usr/local/bin", "usr/local/share/man/man1", "usr/local/share/doc/other"})
        fs::create_directories(fs::path(stage) / dir);
    testing_support::write_file(stage + "/usr/local/bin/other-door", "#!/bin/sh\n");
    testing_support::write_file(stage + "/usr/local/share/doc/other/README", "theirs\n");
    // The snapshot comes after the foreign files are placed and before the install, so it is
    // exactly what the uninstall has to leave.
    const std::set<std::string> before = tree(stage);

    const Outcome installed = run(scratch, make("install", stage));
    ASSERT_EQ(installed.status, 0) << installed.out;
    const std::string door = stage + "/usr/local/bin/pollwick";
    // The test stops here if the program is missing, because file_size below would throw.
    ASSERT_TRUE(fs::is_regular_file(door));
    EXPECT_FALSE(has_symbols(scratch, door)) << "installed stripped";
    // This also shows that readelf runs and finds the table where there is one, which gives the
    // absence checked above its meaning.
    EXPECT_TRUE(has_symbols(scratch, POLLWICK_BINARY)) << "the build keeps its symbols";
    EXPECT_LT(fs::file_size(door), fs::file_size(POLLWICK_BINARY));
    EXPECT_TRUE(fs::is_regular_file(stage + "/usr/local/share/doc/pollwick/examples/menu.scr"));

    const Outcome removed = run(scratch, make("uninstall", stage));
    ASSERT_EQ(removed.status, 0) << removed.out;
    // The sets must be equal both ways: nothing of the door remains, and nothing that was there
    // before is gone, not even the man1 directory that is empty again.
    EXPECT_EQ(tree(stage), before) << removed.out;
}

TEST(DebianPackage, HoldsTheDoorItsManualAndGuideAndDependsOnItsLibraries) {
    testing_support::ScratchDirectory scratch;
    const Outcome packed =
        run(scratch, "cpack -G DEB --config '" + (build / "CPackConfig.cmake").string() + "' -B '" +
                         scratch.path() + "'");
    ASSERT_EQ(packed.status, 0) << packed.out;
    std::string deb;
    for (const auto& entry : fs::directory_iterator(scratch.path()))
        if (entry.path().filename().string().starts_with("pollwick_" POLLWICK_VERSION ".0_") &&
            entry.path().extension() == ".deb")
            deb = entry.path().string();
    ASSERT_FALSE(deb.empty()) << packed.out;

    const std::string listing = run(scratch, "dpkg-deb -c '" + deb + "'").out;
    for (const char* path :
         {"./usr/bin/pollwick", "./usr/share/man/man1/pollwick.1.gz",
          "./usr/share/doc/pollwick/SYSOP.md", "./usr/share/doc/pollwick/examples/menu.scr",
          "./usr/share/doc/pollwick/examples/pollwick.cfg"})
        EXPECT_NE(listing.find(std::string(path) + "\n"), std::string::npos) << path << listing;
    // The package must install under /usr, unlike the make targets above, which are given
    // /usr/local.
    EXPECT_EQ(listing.find("/usr/local"), std::string::npos) << listing;

    const Outcome control = run(scratch, "dpkg-deb -f '" + deb + "' Package Version Depends");
    ASSERT_EQ(control.status, 0) << control.out;
    EXPECT_NE(control.out.find("Package: pollwick\n"), std::string::npos) << control.out;
    EXPECT_NE(control.out.find("Version: " POLLWICK_VERSION ".0\n"), std::string::npos)
        << control.out;
    // Only the names are looked for, since Depends may add a minimum version to each.
    for (const char* library : {"libc6", "libstdc++6", "libncursesw6", "libtelnet2"})
        EXPECT_NE(control.out.find(library), std::string::npos) << library << control.out;
    // Tools used for testing must not become something a sysop has to install.
    for (const char* tool : {"libgtest", "libgmock", "libbenchmark", "libvterm", "chromium"})
        EXPECT_EQ(control.out.find(tool), std::string::npos) << tool << control.out;

    const fs::path unpacked = scratch / "unpacked";
    ASSERT_EQ(run(scratch, "dpkg-deb -x '" + deb + "' '" + unpacked.string() + "'").status, 0);
    EXPECT_FALSE(has_symbols(scratch, (unpacked / "usr/bin/pollwick").string()));
    // The locale and width are fixed so that the page looks the same on every machine. The first
    // line is the page header, which carries the name and section.
    const Outcome man =
        run(scratch, "LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l '" +
                         (unpacked / "usr/share/man/man1/pollwick.1.gz").string() + "' | head -1");
    EXPECT_NE(man.out.find("POLLWICK(1)"), std::string::npos) << man.out;
}

} // namespace
