#pragma once
// A fresh scratch directory per test, made the working directory, with the
// caller and date set and the file layer's seams cleared.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <sys/types.h>

#include "app/booths/files.h"
#include "support/scratch.h"

namespace booth_test {

// The caller the layer's operations act for in these tests: Night Owl on
// 21 December 1996 unless a test names another (BoothDir::set_user).
booths::Caller& caller();

class BoothDir : public ::testing::Test {
  public:
    static std::string read(const std::string& path);
    static void write(const std::string& path, std::string_view bytes);
    static bool exists(const std::string& path);
    static void set_user(std::string_view name);
    // A booth file pair with the given votes-file content; empty: no votes file.
    static void make_booth(const std::string& base, std::string_view votes = {});

  protected:
    void SetUp() override;
    void TearDown() override;

  private:
    std::string home_;
    testing_support::ScratchDirectory scratch_;
};

// Forks a node that runs body and exits with its result. The node closes
// the descriptors it inherits: a shared open file would keep its locks.
pid_t start_node(int (*body)());
// The node's exit status; a node still running after a generous deadline is
// killed and fails the test.
int finish_node(pid_t node);

// Waits until some process is blocked waiting for a lock on path's file.
void wait_for_lock_waiter(const std::string& path);

} // namespace booth_test
