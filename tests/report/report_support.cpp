/*
 * Runs the pollwick binary in a child process with its output captured, and watches the kernel's
 * lock table for a blocked process. Constructing a Running starts the child at once; finish() then
 * reads the pipes to their end, reaps the child and returns its status, output and peak memory.
 * Between the two a test can act while the child runs. A child not yet reaped is killed by the
 * destructor.
 */
#include "report_support.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace report_test {

namespace {

constexpr auto deadline_after = std::chrono::seconds(20);

// Runs in the forked child and never returns. Failure ends in _exit(127), which skips the exit
// handlers and buffered output copied from the parent.
[[noreturn]] void exec_report(const std::vector<std::string>& args, std::string_view cwd,
                              std::string_view locale, std::string_view subcommand) {
    if (!cwd.empty() && ::chdir(std::string(cwd).c_str()) != 0) ::_exit(127);
    ::setenv("LC_ALL", std::string(locale).c_str(), 1);
    std::vector<std::string> words{POLLWICK_BINARY, std::string(subcommand)};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // words must not change from here on, since argv points into its strings.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// Drains both pipes until they close, so a large report never blocks.
void drain(int out, int err, Result& result) {
    // poll ignores a negative descriptor: out is -1 when stdout went to a file, and an ended pipe
    // is set to -1 below.
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = (out >= 0) + (err >= 0);
    char buffer[65536];
    while (open > 0) {
        if (::poll(fds, 2, 60'000) <= 0) return;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

} // namespace

// An early return leaves pid_ at -1, for which finish() gives back a Result with status -1.
Running::Running(const std::vector<std::string>& args, std::string_view cwd,
                 std::string_view locale, std::string_view stdout_path, std::string_view subcommand,
                 std::string_view input) {
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    int in[2] = {-1, -1};
    // Small enough for the pipe to hold whole before the child reads it.
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) return;
    ::close(in[1]);
    if (::pipe2(err, O_CLOEXEC) != 0) return;
    if (stdout_path.empty() && ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        if (stdout_path.empty()) {
            ::dup2(out[1], STDOUT_FILENO);
        } else {
            // Opened before exec_report changes directory, so a relative stdout_path is taken from
            // the parent's directory.
            const int fd =
                ::open(std::string(stdout_path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) ::_exit(127);
            ::dup2(fd, STDOUT_FILENO);
        }
        ::dup2(err[1], STDERR_FILENO);
        ::dup2(in[0], STDIN_FILENO);
        exec_report(args, cwd, locale, subcommand);
    }
    ::close(in[0]);
    // While the parent kept a write end open, drain would never see the end of that pipe.
    if (out[1] >= 0) ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
}

Running::~Running() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
}

Result Running::finish() {
    Result result;
    if (pid_ <= 0) return result;
    // Drained before waiting, because a child blocked on a full pipe could not exit.
    drain(out_, err_, result);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + deadline_after;
    struct rusage usage {};
    while (::wait4(pid_, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return result; // the destructor kills it
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The child is reaped, so the destructor must not signal this number, which may now be another
    // process's.
    pid_ = -1;
    // A child ended by a signal keeps the default -1.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.peak_kib = usage.ru_maxrss;
    return result;
}

Result run_report(const std::vector<std::string>& args, std::string_view cwd,
                  std::string_view locale) {
    Running report(args, cwd, locale);
    return report.finish();
}

Result run_booths(const std::vector<std::string>& args, std::string_view input) {
    Running booths(args, {}, "C.UTF-8", {}, "booths", input);
    return booths.finish();
}

std::string source_path(std::string_view relative) {
    return std::string(POLLWICK_SOURCE_DIR) + "/" + std::string(relative);
}

std::string fixture_dir() {
    return source_path("tests/report/fixtures/booths");
}

bool wait_for_lock_waiter(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    // The colon and space bound the number: for inode 12, ":12 " matches neither :112 nor :123.
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    const auto deadline = std::chrono::steady_clock::now() + deadline_after;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream locks("/proc/locks");
        std::string line;
        while (std::getline(locks, line)) {
            // The kernel marks a blocked request with ->; lines without it are locks already held.
            if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos)
                return true;
        }
        std::this_thread::yield();
    }
    return false;
}

} // namespace report_test
