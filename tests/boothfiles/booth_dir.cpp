/*
 * Moves each test into its scratch directory and back, and gives it byte-exact file access and
 * helpers for child processes. SetUp stores the old working directory before it changes it, so
 * bare names such as "Meetingb.vtd" land in the scratch directory and TearDown can return. The
 * acting caller is one static object, of which a forked node changes only its own copy. Each
 * start_node needs a finish_node, which reaps the child.
 */
#include "booth_dir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/booths/files.h"

namespace booth_test {

namespace fs = std::filesystem;

booths::Caller& caller() {
    static booths::Caller acting;
    return acting;
}

void BoothDir::SetUp() {
    home_ = fs::current_path();
    ASSERT_FALSE(scratch_.path().empty());
    fs::current_path(scratch_.path());
    caller() = booths::caller_named("Night Owl", BoothDate{21, 12, 1996, 6});
    booths::fault_seam::clear_faults();
    booths::fault_seam::set_rewrite_hook(nullptr);
}

void BoothDir::TearDown() {
    booths::fault_seam::clear_faults();
    booths::fault_seam::set_rewrite_hook(nullptr);
    fs::current_path(home_);
}

std::string BoothDir::read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void BoothDir::write(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool BoothDir::exists(const std::string& path) {
    // The link itself is examined, not its target, so a dangling symbolic link counts as existing.
    return fs::exists(fs::symlink_status(path));
}

void BoothDir::set_user(std::string_view name) {
    // The date is carried over from the present caller, so a date set earlier in the test survives
    // a change of name.
    caller() = booths::caller_named(name, caller().date);
}

void BoothDir::make_booth(const std::string& base, std::string_view votes) {
    write(base + ".dat", "1\r\n12/21/1996\r\n0\r\nNight Owl\r\nQuestion?\r\nA\r\nB\r\nC\r\n");
    if (!votes.empty()) write(base + ".vtd", votes);
}

pid_t start_node(int (*body)()) {
    const pid_t node = ::fork();
    // The child leaves through _exit, so it never returns into the test code or runs the parent's
    // exit handlers.
    if (node == 0) {
        ::close_range(3, ~0U, 0);
        ::_exit(body());
    }
    return node;
}

int finish_node(pid_t node) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (::waitpid(node, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(node, SIGKILL);
            ::waitpid(node, &status, 0);
            ADD_FAILURE() << "node " << node << " did not finish";
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A node ended by a signal gives -1, which no exit status (0 to 255) can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void wait_for_lock_waiter(const std::string& path) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The colon and blank delimit the inode field of /proc/locks, so 123 does not match 4123; "->"
    // marks a blocked request there.
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream locks("/proc/locks");
        std::string line;
        while (std::getline(locks, line)) {
            if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos)
                return;
        }
        std::this_thread::yield();
    }
    ADD_FAILURE() << "no process came to wait for a lock";
}

} // namespace booth_test
