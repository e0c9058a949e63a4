#pragma once
// A change of vote made where the record stands. When has_voted's scan
// found the caller's one record in a file as a rewrite leaves it, and the
// new vote number takes as many digits as the old one, the change
// overwrites just those digits under the booth's own lock instead of
// rewriting the file through "vtd.tmp": a large booth costs a few bytes
// instead of a copy, and nodes changing votes in one booth queue only for
// that write. Under the lock the record is read back where the scan saw
// it, in the same file, and only what was appended since is scanned, so
// other nodes' appends do not force the rewrite.
#include <string_view>

#include "app/booths/caller.h"
#include "app/booths/types.h"

namespace booths::place {

// The change in place; false when it cannot be made so (the scan found no
// single record of this caller in this file, the record moved or changed,
// the file was replaced, a number of other length, a failed write), and
// the caller rewrites the file as before.
bool change(const Caller& caller, std::string_view vtd, int ansnum, const VotesScan& scan);

} // namespace booths::place
