#pragma once
// Moderation against booths that flood the listing. With MODERATE, a booth
// that a caller without the sysop's rights creates waits for approval: the
// companion file "<base>.pnd" stands for it, and while it stands only the
// author and the sysop see the booth, marked. The sysop's approval removes
// the file. With MAX_OPEN_BOOTHS such a caller may hold only so many booths
// open at once.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/booths/files.h"
#include "app/booths/options.h"

namespace moderation {

// "<base>.pnd" beside a definition file; empty for a name that is no
// valid definition name.
std::string pending_name(std::string_view definition);
// The booth awaits approval: its mark stands (read only with MODERATE).
bool is_pending(std::string_view definition);

// Marks a new booth as awaiting approval, on disk before it returns:
// write_options (1310, naming the mark) when that fails.
booths::Code mark_pending(std::string_view definition);
// Removes the mark under the booth's lock, for the caller: write_options
// when the booth has gone or the mark cannot be removed for good.
booths::Code approve(const booths::Caller& caller, std::string_view definition);

// Whether the session's caller sees a booth that awaits approval: its author
// (the name on its definition file) and the sysop do.
bool sees_pending(std::string_view definition);

// What a new booth's creation runs before the booth stands: with MODERATE
// and a caller without the sysop's rights, the making of its mark, so no
// node ever lists it unmarked; else nullptr.
bool (*mark_for_new_booth())(std::string_view definition);
// After a booth is saved: its author is told when it awaits approval.
void tell_held(const std::string& definition);

// Before the creation dialogue: false, after saying so, when MAX_OPEN_BOOTHS
// is reached by a caller without the sysop's rights.
bool may_open_another();
// How many booths that author created stand open today, counted up to limit.
int open_booths_of(std::string_view author, int limit, const booths::Day& today);

} // namespace moderation

// The selected booth approved by the sysop (MODERATE).
std::int16_t approve_booth();
