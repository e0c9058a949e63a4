// `pollwick fscheck`: two paths to one directory (here through a link to
// its parent) pass every check; two different directories fail the first
// and stop there.
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "booth_dir.h"

namespace booth_test {
namespace {

namespace fs = std::filesystem;

struct Checked {
    std::string out;
    // Stays -1 for a run that did not exit by itself, such as one ended by a signal, so it matches
    // none of the expected statuses.
    int status = -1;
};

Checked fscheck(const std::string& a, const std::string& b) {
    Checked run;
    // The quotes keep a path with spaces whole and let an empty one arrive as an empty argument. A
    // path must not hold a single quote itself.
    const std::string command = std::string(POLLWICK_BINARY) + " fscheck '" + a + "' '" + b + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[512];
    // Reads to the end of the output before pclose, so the command is not cut off while it still
    // writes.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    // pclose gives a wait status, not the exit code, which has to be taken out of it.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class FsCheck : public BoothDir {};

TEST_F(FsCheck, TwoPathsToOneDirectoryPassAndTwoDirectoriesFail) {
    fs::create_directories("machine/booths");
    // The link's target is relative to the link's own place, so mount-b/booths is machine/booths
    // under a second name.
    fs::create_directory_symlink("machine", "mount-b");
    const std::string a = fs::absolute("machine/booths").string();
    const std::string b = fs::absolute("mount-b/booths").string();
    const Checked shared = fscheck(a, b);
    EXPECT_EQ(shared.status, 0) << shared.out;
    // Comparing the whole output fixes the order of the checks as well as their results.
    EXPECT_EQ(shared.out, "ok    both paths lead to one directory\n"
                          "ok    locks exclude across the two paths\n"
                          "ok    appends from both sides are whole\n"
                          "ok    a rename is seen through the other path\n"
                          "ok    a read under the lock sees the other side's write\n"
                          "fscheck: the nodes may share this directory through both paths\n");
    EXPECT_TRUE(fs::is_empty("machine/booths")) << "its own files stay behind";

    fs::create_directory("elsewhere");
    const Checked apart = fscheck(a, fs::absolute("elsewhere").string());
    EXPECT_EQ(apart.status, 1);
    EXPECT_EQ(apart.out.substr(0, apart.out.find('\n')),
              "FAIL  both paths lead to one directory: a file made through the first path is not "
              "found through the second: No such file or directory");
    // The count of 1 shows that the run stopped at the first failure: the later checks would need
    // a shared directory too.
    EXPECT_NE(apart.out.find("do not share this directory this way (1 check failed)"),
              std::string::npos);
    // An empty path gives 2, apart from the 1 of a failed check.
    EXPECT_EQ(fscheck(a, "").status, 2);
}

} // namespace
} // namespace booth_test
