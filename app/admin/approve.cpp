// `pollwick booths approve N`: the sysop's approval of a booth awaiting it
// (MODERATE), under the booth's lock as a node approves it.
#include <cerrno>
#include <cstdio>

#include "app/admin/admin.h"
#include "app/screens/moderation.h"
#include "host/cp437.h"

namespace admin {

// Turns the word into a booth, asks whether that booth is pending, and goes on to the approval,
// the log line and the message only if it is.
int approve(Context& context, std::span<char* const> words) {
    if (words.size() != 1) {
        std::fprintf(stderr, "pollwick booths: approve takes one booth number (see pollwick "
                             "booths --help)\n");
        return 2;
    }
    int status = 0;
    const auto target = find_booth(words[0], status);
    // find_booth has already told the sysop why, so its status is handed on: 2 for a bad word, 1
    // for no such booth.
    if (!target) return status;
    const std::string& filename = target->record.filename;
    const std::string booth =
        "Booth " + std::to_string(target->number) + " (" + target->record.subject + "): ";
    // A booth that is not pending counts as success: status 0, with nothing changed or logged.
    if (!moderation::is_pending(filename)) {
        std::printf("%s\n", host::cp437_to_utf8(booth + "needs no approval").c_str());
        return 0;
    }
    const booths::Acting as(context.sysop);
    const booths::Code code = moderation::approve(context.sysop, filename);
    if (code != booths::Code::none) {
        // Saved first, since log_error's own work may overwrite errno before code_words puts it
        // into words.
        const int error = errno;
        booths::log_error(context.sysop, code, moderation::pending_name(filename));
        return failed(*target, code_words(code, error));
    }
    log_change(context, "approved: booth " + std::to_string(target->number) + " (" +
                            target->record.subject + ", " + filename + ")");
    std::printf("%s\n", host::cp437_to_utf8(booth + "approved.").c_str());
    return 0;
}

} // namespace admin
