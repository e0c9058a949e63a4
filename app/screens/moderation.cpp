/*
 * Keeps a booth's wait for approval as a companion file whose existence is the whole state;
 * nothing is written into it. Creation gets the function that makes the file from
 * mark_for_new_booth, is_pending tests for it, and approve removes it. The same code limits how
 * many open booths an author may hold, and approve_booth runs the sysop's dialogue on the booth
 * named in data_filename.
 */
#include "app/screens/moderation.h"

#include <cstdio>
#include <fcntl.h>

#include "app/booths/io.h"
#include "app/booths/records.h"
#include "app/screens/booth_screen.h"
#include "app/screens/booths.h"
#include "app/screens/features.h"
#include "door/orb.h"

namespace moderation {

std::string pending_name(std::string_view definition) {
    // The name is checked before a path is built from it; the empty result makes is_pending answer
    // false and the methods that change the mark give up.
    if (!booths::valid_definition_name(definition)) return {};
    return booths::companion_name(definition, "pnd");
}

bool is_pending(std::string_view definition) {
    const std::string name = pending_name(definition);
    return !name.empty() && booths::io::exists(name);
}

booths::Code mark_pending(std::string_view definition) {
    const std::string name = pending_name(definition);
    if (name.empty()) return booths::Code::write_options;
    namespace io = booths::io;
    // A mark left by an older booth of this name is this booth's mark now.
    io::Fd fd = io::open_file(name, O_WRONLY | O_CREAT);
    // The directory is synced as well as the file: otherwise a crash could lose the new entry, and
    // the booth would come back unmarked.
    if (fd && io::sync(fd, name) && io::sync_directory()) return booths::Code::none;
    return booths::Code::write_options;
}

booths::Code approve(const booths::Caller& caller, std::string_view definition) {
    const booths::Acting as(caller);
    const std::string name = pending_name(definition);
    if (name.empty()) return booths::Code::write_options;
    namespace io = booths::io;
    const io::Fd booth = io::open_locked(definition, O_RDWR);
    if (!booth) return booths::Code::write_options;
    // A mark that is already gone counts as success, so approving a booth twice does no harm.
    if (!io::exists(name)) return booths::Code::none;
    // Without the directory sync a crash could bring the removed mark back.
    if (io::remove_file(name) && io::sync_directory()) return booths::Code::none;
    return booths::Code::write_options;
}

bool sees_pending(std::string_view definition) {
    if (features::caller_is_sysop()) return true;
    const std::optional<booths::Definition> booth = booths::read_definition(definition);
    // When the definition cannot be read there is no author to compare, so the booth stays hidden
    // from everyone but the sysop.
    return booth && booth->author == booths::io::stored_user();
}

namespace {
// Turns the code into the yes or no that the function pointer's type asks for.
bool made_mark(std::string_view definition) {
    return mark_pending(definition) == booths::Code::none;
}
} // namespace

bool (*mark_for_new_booth())(std::string_view definition) {
    if (!features::current.moderate || features::caller_is_sysop()) return nullptr;
    return made_mark;
}

void tell_held(const std::string& definition) {
    if (!features::current.moderate || !is_pending(definition)) return;
    booth_screen::say(palette::light_blue,
                      "\nYour booth is listed to others once the sysop approves it.");
}

int open_booths_of(std::string_view author, int limit, const booths::Day& today) {
    const std::optional<std::vector<booths::IndexRecord>> index = booths::read_index();
    if (!index) return 0;
    int open = 0;
    for (const booths::IndexRecord& record : *index) {
        // Stops reading definition files once the answer is settled: with a limit of 3, an author
        // of five open booths is counted as 3.
        if (open >= limit) break;
        if (!booths::valid_definition_name(record.filename)) continue;
        const std::optional<booths::Definition> booth = booths::read_definition(record.filename);
        if (!booth || booth->author != author) continue;
        // A closed booth takes up no place, so closing one makes room for another. While booths
        // carry no options, each of the author's standing booths counts.
        if (features::booth_options_on() &&
            booths::is_closed(
                booths::read_options(session_caller(), record.filename, false).options, today))
            continue;
        ++open;
    }
    return open;
}

bool may_open_another() {
    const std::optional<int> most = features::current.max_open_booths;
    if (!most || features::caller_is_sysop()) return true;
    // Zero has its own refusal; the general one would say "You already have 0 open booths".
    if (*most == 0) {
        booth_screen::refuse("Callers may not open booths of their own.");
        return false;
    }
    const int open = open_booths_of(booths::io::stored_user(), *most, features::today());
    // The count stops at the limit, so past this line open equals *most.
    if (open < *most) return true;
    char text[96];
    std::snprintf(text, sizeof text, "You already have %d open booth%s, as many as you may have.",
                  open, open == 1 ? "" : "s");
    booth_screen::refuse(text);
    return false;
}

} // namespace moderation

std::int16_t approve_booth() {
    // The rights are tested here too, not just by the menu that offers the key.
    if (!features::caller_is_sysop()) {
        booth_screen::refuse("\n\nOnly the sysop may approve booths.");
        return 0;
    }
    if (!moderation::is_pending(data_filename)) {
        booth_screen::refuse("\n\nThis booth needs no approval.");
        return 0;
    }
    booth_screen::say(palette::light_blue,
                      "\n\nApprove this booth?  Every caller will see it. (Y/N) ");
    if (!booth_screen::read_yes_no()) return 0;
    const booths::Code code = moderation::approve(session_caller(), data_filename);
    if (code != booths::Code::none) {
        // The report names the mark file, since that is what could not be removed, rather than the
        // definition.
        booth_screen::report(code, moderation::pending_name(data_filename));
        return 0;
    }
    booth_screen::say(palette::light_blue, "\n\nThe booth is approved.");
    return 1;
}
