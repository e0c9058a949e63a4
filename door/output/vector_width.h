#pragma once
// Whether the passes over long output use 256-bit vectors.

#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The passes have AVX2 forms, built for it alone and chosen at run time.
#define DOOR_WIDE_VECTORS 1
#include <immintrin.h>
#endif

namespace door {

// True where the processor has AVX2, unless a test turned them off to run
// the 128-bit forms on such a processor too.
bool wide_vectors();
void allow_wide_vectors(bool allow);

} // namespace door
