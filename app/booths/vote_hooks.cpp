/*
 * Forwards vote events to the listener installed last, through one pointer that all callers share.
 */
#include "app/booths/vote_hooks.h"

namespace vote_hooks {

namespace {
// Borrowed, not copied: the table must outlive its installation, as the static one in
// voter_record::keep does.
const Hooks* installed = nullptr;
} // namespace

void install(const Hooks* hooks) {
    installed = hooks;
}

void voted(const booths::Caller& caller, std::string_view vtd) {
    if (installed != nullptr) installed->voted(caller, vtd);
}

void withdrawing(const booths::Caller& caller, std::string_view vtd) {
    if (installed != nullptr) installed->withdrawing(caller, vtd);
}

void scanned(const booths::Caller& caller, std::string_view vtd, booths::Voted voted) {
    if (installed != nullptr) installed->scanned(caller, vtd, voted);
}

} // namespace vote_hooks
