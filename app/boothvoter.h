#pragma once
// The caller's own record in a booth's votes file.
#include <optional>
#include <string_view>

#include "app/boothfiles.h"

namespace booths {

// The choice that the caller's first record holds; nullopt without a
// record or a votes file.
std::optional<int> voters_choice(const Caller& caller, std::string_view vtd);

} // namespace booths
