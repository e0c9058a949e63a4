/*
 * Decides whether an indexed booth is shown and whether it counts as closed, and words the closed
 * mark and its legend.
 */
#include "app/listed.h"

#include "app/features.h"

namespace listed {

Listed look_up(const booths::IndexRecord& record, const booths::Day& today) {
    Listed listed;
    if (!booths::booth_stands(record)) return listed;
    listed.shown = true;
    // With options off, a standing booth is shown as open and its options stay unread.
    if (!features::booth_options_on()) return listed;
    const booths::OptionsRead read = booths::read_options(record.filename, false);
    listed.closed = booths::is_closed(read.options, today);
    // Only a closed booth can be hidden here, and none while retire_after is unset.
    if (listed.closed && features::current.retire_after &&
        booths::is_retired(read, today, *features::current.retire_after))
        listed.shown = false;
    return listed;
}

bool walk_shows(const booths::IndexRecord& record) {
    return look_up(record, features::today()).shown;
}

std::string mark(const Listed& listed) {
    return listed.closed ? " *" : "";
}

std::string legend(bool any_closed) {
    return any_closed ? "   * closed" : "";
}

} // namespace listed
