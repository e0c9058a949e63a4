#pragma once
// A scratch directory with a booth of many votes, for the booth benchmarks.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/booths/files.h"

namespace bench {

// Works in a fresh directory under the system's temporary one while it lives.
class ScratchBooths {
  public:
    ScratchBooths() : home_(std::filesystem::current_path()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "boothbenchXXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::exit(1);
        path_ = pattern;
        std::filesystem::current_path(path_);
    }
    ~ScratchBooths() {
        std::filesystem::current_path(home_);
        std::filesystem::remove_all(path_);
    }
    ScratchBooths(const ScratchBooths&) = delete;
    ScratchBooths& operator=(const ScratchBooths&) = delete;

  private:
    std::filesystem::path home_, path_;
};

inline std::string voter_name(int voter) {
    return "Caller number " + std::to_string(voter);
}

// votes records "<choice><name>" with CR LF, choices 1-20 in turn.
inline void write_votes(const char* file, int votes) {
    std::FILE* out = std::fopen(file, "wb");
    if (out == nullptr) std::exit(1);
    for (int voter = 0; voter < votes; ++voter)
        std::fprintf(out, "%d%s\r\n", voter % 20 + 1, voter_name(voter).c_str());
    std::fclose(out);
}

// The caller the booth files act for, with a fixed date.
inline booths::Caller caller(const std::string& name) {
    return booths::caller_named(name, BoothDate{21, 12, 1996, 6});
}

template <class F> double milliseconds_of(F&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace bench
