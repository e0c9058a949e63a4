// `pollwick booths close|reopen|closes|delete`: a booth's options rewritten,
// or the booth deleted, under the locks the nodes take.
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "app/admin/admin.h"
#include "app/booths/options.h"
#include "host/cp437.h"
#include "host/text.h"

namespace admin {

namespace {

int usage_error(std::string_view why) {
    std::fprintf(stderr, "pollwick booths: %.*s (see pollwick booths --help)\n",
                 static_cast<int>(why.size()), why.data());
    return 2;
}

// One line of standard input without its end; false at the end of input
// before any byte. Through stdio, as the prompt is: iostreams would cost
// every start of the door their set-up.
bool read_line(std::string& line) {
    line.clear();
    bool any = false;
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    return any;
}

// "booth 3 (Meeting place)" for the logs and the messages.
std::string named(const Target& target) {
    return "booth " + std::to_string(target.number) + " (" + target.record.subject + ", " +
           target.record.filename + ")";
}

// The options the booth has now, as the door reads them: a damaged file
// counts as closed with results for the author only, as the door treats it,
// so a rewrite never opens what it could not read; a booth without one
// takes the configuration's RESULTS, which only --config can tell.
struct Current {
    booths::BoothOptions options;
    bool damaged = false; // written anew even when the change changes nothing
};
std::optional<Current> current_options(const Context& context, const Target& target, int& status) {
    const booths::OptionsRead read =
        booths::read_options(context.sysop, target.record.filename, false);
    if (read.damaged) return Current{booths::damaged_options, true};
    if (read.found) return Current{read.options};
    if (!context.config) {
        status = failed(target, "it has no options file yet, so who sees its results is the "
                                "configuration's RESULTS: give the door's --config FILE");
        return std::nullopt;
    }
    Current current;
    current.options.results = context.config->results;
    return current;
}

using Change = std::function<std::string(booths::BoothOptions&)>;

// Reads the options, lets change alter them (it returns what it did, or
// empty for nothing to do), and writes them under the definition's lock.
int change_options(Context& context, std::span<char* const> words, std::size_t extra,
                   const Change& change) {
    if (words.size() != 1 + extra) return usage_error("a booth number is needed, and no more");
    int status = 0;
    const auto target = find_booth(words[0], status);
    if (!target) return status;
    auto current = current_options(context, *target, status);
    if (!current) return status;
    booths::BoothOptions* options = &current->options;
    const booths::BoothOptions before = *options;
    const std::string done = change(*options);
    if (*options == before && !current->damaged) {
        std::printf("%s\n", host::cp437_to_utf8("Booth " + std::to_string(target->number) + " (" +
                                                target->record.subject + "): " + done)
                                .c_str());
        return 0;
    }
    const booths::Acting as(context.sysop);
    // Over a damaged file only with what the door made of it as the rest.
    const booths::Code code = booths::write_options(
        context.sysop, target->record.filename, *options,
        current->damaged ? booths::OverDamaged::replace : booths::OverDamaged::refuse);
    if (code != booths::Code::none) {
        const int error = errno;
        booths::log_error(context.sysop, code, booths::options_name(target->record.filename));
        return failed(*target, code_words(code, error));
    }
    log_change(context, done + ": " + named(*target));
    if (context.config && !context.config->options_on)
        std::fprintf(stderr, "pollwick booths: note: the configuration sets neither CLOSING nor "
                             "RESULTS, so the door reads no options file\n");
    std::printf("%s\n", host::cp437_to_utf8("Booth " + std::to_string(target->number) + " (" +
                                            target->record.subject + "): " + done + ".")
                            .c_str());
    return 0;
}

bool past(const booths::BoothOptions& options, const booths::Day& today) {
    return options.closes && *options.closes < today;
}

} // namespace

int close_booth(Context& context, std::span<char* const> words) {
    return change_options(context, words, 0, [&](booths::BoothOptions& options) {
        if (booths::is_closed(options, context.view.today)) return std::string("already closed");
        options.closed = true;
        return std::string("closed");
    });
}

int reopen_booth(Context& context, std::span<char* const> words) {
    return change_options(context, words, 0, [&](booths::BoothOptions& options) {
        if (!booths::is_closed(options, context.view.today)) return std::string("already open");
        std::string done = "reopened";
        // A closing day behind it would close it again at once.
        if (past(options, context.view.today)) {
            done += ", its closing day " + booths::day_text(*options.closes) + " taken away";
            options.closes.reset();
        }
        options.closed = false;
        return done;
    });
}

int set_closing_day(Context& context, std::span<char* const> words) {
    if (words.size() != 2) return usage_error("closes takes a booth number and a DATE or never");
    const std::string_view when = words[1];
    std::optional<booths::Day> day;
    if (when != "never") {
        day = booths::parse_day(when);
        if (!day)
            return usage_error("not a date (M/D/YYYY) or never: \"" + std::string(when) + "\"");
    }
    return change_options(context, words, 1, [&](booths::BoothOptions& options) {
        options.closes = day;
        return day ? "closes at the end of " + booths::day_text(*day)
                   : std::string("has no closing day");
    });
}

int delete_booth(Context& context, std::span<char* const> words) {
    if (words.size() != 1) return usage_error("delete takes one booth number");
    int status = 0;
    const auto target = find_booth(words[0], status);
    if (!target) return status;
    if (!context.yes) {
        std::printf("%s",
                    host::cp437_to_utf8("Delete booth " + std::to_string(target->number) + " (" +
                                        target->record.subject + ") and all its votes? (y/N) ")
                        .c_str());
        std::fflush(stdout);
        std::string answer;
        if (!read_line(answer)) std::printf("\n");
        if (host::ascii_upper(answer) != "Y" && host::ascii_upper(answer) != "YES")
            return failed(*target, "not deleted");
    }
    const booths::Deleted deleted =
        booths::delete_booth_files(context.sysop, target->record.filename);
    if (deleted.code != booths::Code::none) {
        const int error = errno;
        booths::log_error(context.sysop, deleted.code, target->record.filename);
        return failed(*target, code_words(deleted.code, error));
    }
    log_change(context, "deleted " + named(*target));
    std::printf("%s\n", host::cp437_to_utf8("Booth " + std::to_string(target->number) + " (" +
                                            target->record.subject + ") deleted" +
                                            (deleted.had_votes ? "." : "; it had no votes."))
                            .c_str());
    return 0;
}

std::string code_words(booths::Code code, int error) {
    using booths::Code;
    struct Words {
        Code code;
        const char* words;
    };
    constexpr Words table[] = {
        {Code::write_options, "its options file cannot be written"},
        {Code::read_index_backup, "booths.dat cannot be locked or read"},
        {Code::remove_definition, "a file of the booth cannot be locked or removed"},
        {Code::remove_index, "booths.dat cannot be removed"},
        {Code::rename_index, "the work file booths.bak cannot be made"},
        {Code::write_index, "the new booths.dat cannot be written"},
        {Code::remove_index_backup, "the work file booths.bak cannot be removed"},
        {Code::append_index, "booths.dat cannot be locked, read or appended to"},
        {Code::create_definition, "no file name is free, or the definition cannot be written"},
        {Code::append_vote, "its votes file cannot be written"},
    };
    std::string words = "failed";
    for (const Words& known : table)
        if (known.code == code) words = known.words;
    words += " (code " + std::to_string(static_cast<int>(code)) + " in error.log";
    if (error != 0) words += "; " + report::read_failure(error);
    return words + ")";
}

} // namespace admin
