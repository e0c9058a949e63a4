// Deleting a booth: only its author or the sysop may.
#include "app/booths/records.h"
#include "app/screens/booth_screen.h"
#include "app/screens/booths.h"
#include "app/screens/features.h"
#include "door/orb.h"

namespace {

// The author line holds the user name as the files store it.
bool may_delete(const std::string& author) {
    return author == booths::io::stored_user() || features::caller_is_sysop();
}

} // namespace

// The index is removed when no record is left in it rather than when the
// caller's listing showed one booth, so booths that other nodes created
// meanwhile survive; booths is kept for the menu's call.
std::int16_t delete_booth(booth_count /*booths*/) {
    std::optional<booths::Definition> booth = booths::read_definition(data_filename);
    if (!booth) {
        booth_screen::report(booths::Code::read_definition_delete, data_filename);
        return 0;
    }
    if (!may_delete(booth->author)) {
        OrbSetColor(palette::light_blue, palette::black);
        OrbPrintf("\n\nYou are not the author of this booth.");
        return 0;
    }
    OrbSetColor(palette::light_blue, palette::black);
    OrbPrintf("\n\nDeleting...");
    booths::Deleted deleted = booths::delete_booth_files(session_caller(), data_filename);
    if (!deleted.had_votes) {
        OrbSetColor(palette::white, palette::black);
        OrbPrintf("\n\nBooth had no votes.");
    }
    if (deleted.code != booths::Code::none) {
        booth_screen::report(deleted.code, deleted.file.empty() ? data_filename : deleted.file);
        return 0;
    }
    return 1;
}
