#pragma once
// Running `pollwick report` as the sysop would, and scratch directories of
// booth files for it.
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "support/scratch.h"

namespace report_test {

struct Result {
    int status = -1; // exit code; -1: killed or never ran
    std::string out;
    std::string err;
    long peak_kib = 0; // the most memory the report held at once
};

// The report started in its own process; finish() collects it.
class Running {
  public:
    // locale: LC_ALL for the report; stdout_path: where its output goes
    // instead of the pipe (empty: the pipe).
    Running(const std::vector<std::string>& args, std::string_view cwd = {},
            std::string_view locale = "C.UTF-8", std::string_view stdout_path = {},
            std::string_view subcommand = "report", std::string_view input = {});
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    ~Running();
    Result finish();
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

Result run_report(const std::vector<std::string>& args, std::string_view cwd = {},
                  std::string_view locale = "C.UTF-8");
// `pollwick booths` with args, input on its standard input.
Result run_booths(const std::vector<std::string>& args, std::string_view input = {});

// The fixture directory the golden outputs are made from.
std::string fixture_dir();
std::string source_path(std::string_view relative);

using testing_support::read_file;
using testing_support::write_file;
using Scratch = testing_support::ScratchDirectory;
using testing_support::WorkingDirectory;

// Waits until some process is blocked waiting for a lock on path's file.
bool wait_for_lock_waiter(const std::string& path);

} // namespace report_test
