#pragma once
// What the votes writers of the booth file layer tell once a caller's votes
// have changed, for a listener above them (app/booths/voter_record.h) that the
// layer does not know of. With none installed every call does nothing.
#include <string_view>

namespace booths {
struct Caller;
enum class Voted;
} // namespace booths

namespace vote_hooks {

struct Hooks {
    // A vote or a caller's set of picks has reached the disk.
    void (*voted)(const booths::Caller& caller, std::string_view vtd);
    // Before the caller's records leave the votes file (a withdraw).
    void (*withdrawing)(const booths::Caller& caller, std::string_view vtd);
    // voted_yet's scan found this.
    void (*scanned)(const booths::Caller& caller, std::string_view vtd, booths::Voted voted);
};
// nullptr: none.
void install(const Hooks* hooks);

void voted(const booths::Caller& caller, std::string_view vtd);
void withdrawing(const booths::Caller& caller, std::string_view vtd);
void scanned(const booths::Caller& caller, std::string_view vtd, booths::Voted voted);

} // namespace vote_hooks
