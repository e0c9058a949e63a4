#pragma once
// Which booths the caller's listing and walk show, and how the listing
// marks them: closed booths, and with RETIRE_AFTER not those closed long
// ago; with MODERATE booths awaiting approval, to their author and the
// sysop alone. With none of the settings that hide or mark booths, every booth that
// stands is shown, unmarked unless booths carry options.
#include <string>
#include <string_view>

#include "app/booths/files.h"
#include "app/booths/options.h"
#include "app/booths/voter_record.h"

namespace listed {

struct Listed {
    bool shown = false; // the booth stands and this caller's listing has it
    bool closed = false;
    bool pending = false; // awaiting the sysop's approval
    bool unvoted = false; // MARK_UNVOTED: open, and not in the caller's record
    std::optional<voter_record::BoothId> booth; // with MARK_UNVOTED: as the record knows it
};

// Before a listing: the session's caller's record of booths voted on
// (MARK_UNVOTED) read, if it changed since it was last read.
void start_listing();
// Whether the listing marks a booth shown as not voted on by the session's
// caller: an open booth that the caller's record does not hold.
bool unvoted(const booths::IndexRecord& record, const Listed& listed);

// How the session's caller sees record today. Reads the booth's options file
// only while booths carry them.
Listed look_up(const booths::IndexRecord& record, const booths::Day& today);

// Whether the walk through booths not yet voted on may offer the booth.
bool walk_shows(const booths::IndexRecord& record);

// The mark after a listed subject: "*" for a closed booth, "?" for one
// awaiting approval, "!" for one not voted on, after a blank; none for the
// others. It fits between a subject of 20 characters and the right-hand
// column (a closed booth is never marked unvoted).
std::string mark(const Listed& listed);
// What the header adds for the page's marks: "   * closed", "   ? unapproved",
// "   ! unvoted", or those that the page has, joined by two blanks. The
// unvoted part is left out where it would pass room columns.
std::string legend(bool any_closed, bool any_pending, bool any_unvoted = false,
                   std::size_t room = 80);

// The state `pollwick booths list` gives a booth: "damaged" (its options
// file), "retired" (closed past RETIRE_AFTER, known from a configuration),
// "closed" or "open"; awaiting approval, "pending" takes the place of
// "open" or follows the others after a comma ("closed,pending"), one word
// for scripts either way. With a configuration whose MODERATE is off the
// door reads no marks, and neither does this.
std::string sysop_state(const booths::Caller& caller, std::string_view definition, bool damaged,
                        bool closed, const booths::Day& today, bool configured);

} // namespace listed
