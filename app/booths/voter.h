#pragma once
// The caller's own record in a booth's votes file.
#include <optional>
#include <string_view>
#include <vector>

#include "app/booths/files.h"

namespace booths {

// The choice that the caller's first record holds; nullopt without a
// record or a votes file.
std::optional<int> voters_choice(const Caller& caller, std::string_view vtd);

// The choices of every record of the caller, in file order: a caller who
// may pick several choices has one record per choice. Empty without one.
std::vector<int> voters_choices(const Caller& caller, std::string_view vtd);

} // namespace booths
