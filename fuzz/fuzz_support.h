#pragma once
// What every fuzz target shares: a fake clock, a scratch directory for the
// files a reader opens, and a check that aborts (so libFuzzer keeps the input).
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "host/clock.h"

namespace fuzz {

// A broken invariant is a crash like any other.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The program's time stands still unless a target moves it.
inline host::FakeClock& fake_clock() {
    static host::FakeClock clock;
    static const bool installed = (host::set_clock(&clock), true);
    (void)installed;
    return clock;
}

// A fresh directory, in memory where /dev/shm allows (the booth rewrites
// flush to disk), removed with everything in it when the program ends.
class ScratchDirectory {
  public:
    ScratchDirectory() {
        const std::array<const char*, 3> roots{"/dev/shm", std::getenv("TMPDIR"), "/tmp"};
        for (const char* root : roots) {
            if (root == nullptr) continue;
            std::string pattern = std::string(root) + "/pollwick-fuzz-XXXXXX";
            if (::mkdtemp(pattern.data()) != nullptr) {
                path_ = pattern;
                return;
            }
        }
        std::perror("mkdtemp");
        std::abort();
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
    // Empties the directory, for the next input.
    void clear() const {
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            std::filesystem::remove_all(entry.path());
    }

  private:
    std::string path_;
};

inline void write_file(const std::string& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    FUZZ_CHECK(std::fclose(file) == 0);
}

} // namespace fuzz
