#include "app/booths/caller.h"

#include "door/orb.h"

namespace booths {

namespace {

thread_local const Caller* acting = nullptr;

} // namespace

Acting::Acting(const Caller& caller) : outer_(acting) {
    acting = &caller;
}
Acting::~Acting() {
    acting = outer_;
}
const Caller* acting_caller() {
    return acting;
}
// Outside an operation that names its caller (the report's own reads), the
// session's carrier decides as before.
bool caller_gone() {
    if (acting != nullptr) return acting->gone != nullptr && acting->gone();
    return !OrbCommIsCarrier();
}

} // namespace booths
