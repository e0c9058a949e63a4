/*
 * Answers whether AVX2 code may run: the processor is asked once, on the first call, the switch on
 * every call.
 */
#include "door/output/vector_width.h"

namespace {

bool allowed = true;

bool processor_has_avx2() {
#if defined(DOOR_WIDE_VECTORS)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

} // namespace

namespace door {

bool wide_vectors() {
    static const bool has = processor_has_avx2();
    return allowed && has;
}

void allow_wide_vectors(bool allow) {
    allowed = allow;
}

} // namespace door
