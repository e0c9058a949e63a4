// The library's sysop commands speak in the name the application gave
// through OrbSetApplication, never one of their own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "door/orb.h"
#include "door/session/application.h"

namespace {

// The application as one test declares it, put back after.
class DeclaredApplication {
  public:
    explicit DeclaredApplication(const char* name) : saved_(door::application()) {
        OrbSetApplication(name, "Sample 1.0", "sample.log");
    }
    ~DeclaredApplication() {
        OrbSetApplication(saved_.name.c_str(), saved_.version.c_str(), saved_.log_file.c_str());
    }
    DeclaredApplication(const DeclaredApplication&) = delete;
    DeclaredApplication& operator=(const DeclaredApplication&) = delete;

  private:
    door::Application saved_;
};

// Standard input from /dev/null for one test: never a terminal.
class NoTerminal {
  public:
    NoTerminal() : saved_(::dup(STDIN_FILENO)) {
        int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::dup2(null_fd, STDIN_FILENO);
        ::close(null_fd);
    }
    ~NoTerminal() {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }
    NoTerminal(const NoTerminal&) = delete;
    NoTerminal& operator=(const NoTerminal&) = delete;

  private:
    int saved_;
};

TEST(ApplicationName, WatchWithoutATerminalSaysTheApplicationsName) {
    DeclaredApplication sample("sample");
    NoTerminal no_terminal;
    char word[] = "1";
    char* argv[] = {word, nullptr};
    testing::internal::CaptureStderr();
    const int code = OrbWatch(1, argv);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sample watch needs a terminal.\n");
    EXPECT_EQ(code, 1);
}

} // namespace
