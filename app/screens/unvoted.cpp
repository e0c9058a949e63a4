// The walk through the booths that the caller has not voted on yet.
#include "app/booths/voter_record.h"
#include "app/screens/booth_screen.h"
#include "app/screens/booths.h"
#include "app/screens/features.h"
#include "app/screens/listed.h"
#include "door/orb.h"

namespace {

enum class Walk { go_on, abort };

// The walk scans every booth it passes: what that mends in the caller's
// record of booths voted on (MARK_UNVOTED) is written once, at its end.
struct MendsWritten {
    MendsWritten() = default;
    MendsWritten(const MendsWritten&) = delete;
    MendsWritten& operator=(const MendsWritten&) = delete;
    ~MendsWritten() { voter_record::flush(session_caller()); }
};

Walk offer(const booths::IndexRecord& record) {
    OrbSetColor(palette::white, palette::black);
    OrbPrintf("%s\n", record.subject.c_str());
    OrbSetColor(palette::light_blue, palette::black);
    OrbPrintf("Vote on this booth? (Yes/No/Abort)");
    switch (booth_screen::read_key_among("aAnNyY")) {
    case 'a':
    case 'A':
        return Walk::abort;
    case 'n':
    case 'N':
        OrbPrintf("\n");
        return Walk::go_on;
    default:
        break;
    }
    if (vote_booth()) view_results();
    OrbSetColor(palette::light_blue, palette::black);
    OrbPrintf("\n\nPress enter to continue.");
    OrbGetch();
    OrbClrScr();
    return Walk::go_on;
}

} // namespace

// Closed booths take no vote, so the walk passes them by; a booth whose
// results the caller may not see yet is offered all the same.
std::int16_t vote_new() {
    OrbClrScr();
    if (!features::may_vote()) {
        booth_screen::refuse("Your security level may not vote.");
        return 0;
    }
    std::optional<std::vector<booths::IndexRecord>> index = booths::read_index();
    if (!index) {
        booth_screen::report(booths::Code::read_index_walk);
        return 0;
    }
    const MendsWritten mends;
    for (const booths::IndexRecord& record : *index) {
        // A name that is not a plain definition file is no booth to offer.
        if (!booths::valid_definition_name(record.filename) || !listed::walk_shows(record))
            continue;
        booth_screen::select_booth(record.filename);
        const bool passed = voted_yet() || booth_screen::selected_booth_closed();
        Walk walk = passed ? Walk::go_on : offer(record);
        booth_screen::clear_selection();
        if (walk == Walk::abort) return 0;
    }
    OrbSetColor(palette::light_blue, palette::black);
    OrbPrintf("All available booths have been voted on.");
    return 1;
}
