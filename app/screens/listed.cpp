/*
 * Decides, one index record at a time, whether the caller's listing has a booth and which marks
 * follow its subject. start_listing brings the caller's voting record up to date first; look_up
 * then fills a Listed, unvoted judges that result, and mark and legend turn the flags into text.
 * sysop_state reaches its word from the same settings and files without going through look_up.
 */
#include "app/screens/listed.h"

#include "app/booths/voter_record.h"
#include "app/screens/booths.h"
#include "app/screens/features.h"
#include "app/screens/moderation.h"

namespace listed {

namespace {

// Awaiting approval and hidden from this caller: only with MODERATE.
bool pending(const booths::IndexRecord& record, bool& shown) {
    // shown is written only for a pending booth, so the caller sets it beforehand. Testing the
    // setting first means no mark file is looked for with MODERATE off.
    if (!features::current.moderate || !moderation::is_pending(record.filename)) return false;
    shown = moderation::sees_pending(record.filename);
    return true;
}

// booths::booth_stands, with the booth's identity from the same look while
// the listing marks unvoted booths.
bool stands(const booths::IndexRecord& record, Listed& listed) {
    // On this path listed.booth stays empty, which unvoted takes as nothing to mark.
    if (!voter_record::kept() || !booths::valid_definition_name(record.filename))
        return booths::booth_stands(record);
    bool found = false;
    listed.booth = voter_record::identify(record.filename, &found);
    return found;
}

} // namespace

void start_listing() {
    if (!voter_record::kept()) return;
    const booths::Caller caller = session_caller();
    voter_record::flush(caller);
    voter_record::refresh(caller);
}

bool unvoted(const booths::IndexRecord&, const Listed& listed) {
    if (!voter_record::kept() || !listed.shown || listed.closed || !listed.booth) return false;
    return !voter_record::has_voted_on(session_caller(), *listed.booth);
}

Listed look_up(const booths::IndexRecord& record, const booths::Day& today) {
    Listed listed;
    if (!stands(record, listed)) return listed;
    listed.shown = true;
    listed.pending = pending(record, listed.shown);
    // A booth hidden from this caller returns here, before its options file is read.
    if (!listed.shown) return listed;
    if (!features::booth_options_on()) return listed;
    const booths::OptionsRead read = booths::read_options(session_caller(), record.filename, false);
    listed.closed = booths::is_closed(read.options, today);
    if (listed.closed && features::current.retire_after &&
        booths::is_retired(read, today, *features::current.retire_after))
        listed.shown = false;
    return listed;
}

// Closed and retired booths the walk passes by itself.
bool walk_shows(const booths::IndexRecord& record) {
    bool shown = true;
    // Only the effect on shown matters here; an unmarked booth leaves it true.
    pending(record, shown);
    return shown;
}

std::string mark(const Listed& listed) {
    if (!listed.closed && !listed.pending && !listed.unvoted) return {};
    std::string text = " ";
    if (listed.closed) text += '*';
    if (listed.pending) text += '?';
    if (listed.unvoted) text += '!';
    return text;
}

std::string legend(bool any_closed, bool any_pending, bool any_unvoted, std::size_t room) {
    std::string text;
    if (any_closed) text += "   * closed";
    if (any_pending) text += any_closed ? "  ? unapproved" : "   ? unapproved";
    if (any_unvoted) {
        const std::string_view part = text.empty() ? "   ! unvoted" : "  ! unvoted";
        // With 26 columns of room, "   * closed" (11) and "  ! unvoted" (11) fit; with "  ?
        // unapproved" (14) between them the sum is 36, and the unvoted part is dropped.
        if (text.size() + part.size() <= room) text += part;
    }
    return text;
}

std::string sysop_state(const booths::Caller& caller, std::string_view definition, bool damaged,
                        bool closed, const booths::Day& today, bool configured) {
    std::string state = damaged ? "damaged" : closed ? "closed" : "open";
    const std::optional<int> days = features::current.retire_after;
    if (!damaged && closed && days &&
        booths::is_retired(booths::read_options(caller, definition, false), today, *days))
        state = "retired";
    // Only "open" is replaced: a retired booth awaiting approval becomes "retired,pending".
    if ((!configured || features::current.moderate) && moderation::is_pending(definition))
        state = state == "open" ? "pending" : state + ",pending";
    return state;
}

} // namespace listed
