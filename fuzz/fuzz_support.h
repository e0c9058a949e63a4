#pragma once
// What every fuzz target shares: a fake clock, a scratch directory for the
// files a reader opens (tests/support/scratch.h), and a check that aborts (so libFuzzer keeps the
// input).
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "host/clock.h"
#include "support/scratch.h"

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
class ScratchDirectory : public testing_support::ScratchDirectory {
  public:
    ScratchDirectory() : testing_support::ScratchDirectory(InMemory{}) {
        FUZZ_CHECK(!path().empty());
    }
    std::string file(std::string_view name) const { return *this / name; }
};

inline void write_file(const std::string& path, std::string_view bytes) {
    FUZZ_CHECK(testing_support::write_file(path, bytes));
}

} // namespace fuzz
