#pragma once
// Who a booth-file operation acts for: the caller, the date the files are
// written with, and the operation under way.
#include <cstdint>
#include <string>

// A calendar day as the booth files write it.
struct BoothDate {
    std::uint8_t day = 1;   // 1-31
    std::uint8_t month = 1; // 1-12
    std::uint16_t year = 1996;
    std::uint8_t day_of_week = 0; // 0-6
};

namespace booths {

// The caller an operation acts for: the name its records and log lines
// carry (as the files keep it: see caller_named, app/booths/files.h), the
// date it writes, and what ends its lock waits early besides a hang-up
// signal (nullptr: only that and the wait's limit). The layer reads no
// session state for the operations that take one.
struct Caller {
    std::string name;
    BoothDate date;
    bool (*gone)() = nullptr;
};

// While one lives, the operation's own lock waits and log lines are the
// caller's; every operation that takes a Caller holds one.
class Acting {
  public:
    explicit Acting(const Caller& caller);
    ~Acting();
    Acting(const Acting&) = delete;
    Acting& operator=(const Acting&) = delete;

  private:
    const Caller* outer_;
};
// The caller of the operation under way; nullptr outside one.
const Caller* acting_caller();
// Whether a lock wait should end now because the caller is gone.
bool caller_gone();

} // namespace booths
