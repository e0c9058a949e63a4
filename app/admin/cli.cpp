// `pollwick booths`: the command line, the listing, one booth's results and
// the export; the changes are in change.cpp and import.cpp.
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <pwd.h>
#include <unistd.h>

#include "app/admin/admin.h"
#include "app/booths/records.h"
#include "app/screens/listed.h"
#include "door/orb.h"
#include "door/session/session_log.h"
#include "host/clock.h"
#include "host/cp437.h"
#include "host/fd.h"
#include "host/text.h"

namespace admin {

namespace {

// The literal's closing null matters, because usage_error prints this through data() with a plain
// %s.
constexpr std::string_view usage =
    "usage: pollwick booths [--config FILE] [--yes] [DIR] COMMAND\n"
    "  list [--all]           every booth: number, subject, author, votes, state,\n"
    "                         closing day, who sees its results\n"
    "  results N [--voters]   booth N as the sysop sees it\n"
    "  close N, reopen N      end or resume booth N's voting\n"
    "  closes N DATE|never    booth N's closing day (M/D/YYYY), or none\n"
    "  delete N               booth N with its votes (asks unless --yes)\n"
    "  export [N...]          booths with their votes, as the report's JSON\n"
    "  import FILE            booths from an export, with their votes\n"
    "  approve N              booth N, awaiting approval, listed to every caller\n";

// What parse makes of the command line. Options may stand anywhere among the words; DIR and the
// command are told apart after all words are read.
struct Request {
    // Empty means that no configuration was given, since parse refuses an empty name.
    std::string config;
    std::string dir = ".";
    bool yes = false;
    bool voters = false;
    bool all = false;         // list: every booth, which it always shows
    // Pointers to the caller's argv, not copies. run may point one at a string of its own, which
    // then has to live as long as the command runs.
    std::vector<char*> words; // the command and its arguments
};

// Returns the status for a bad command line, so callers can print and return in one statement.
int usage_error(std::string_view why) {
    std::fprintf(stderr, "pollwick booths: %.*s\n%s", static_cast<int>(why.size()), why.data(),
                 usage.data());
    return 2;
}

// Decides whether the first plain word is a command or DIR. run treats whatever it has no branch
// for as import, so a name added here needs its own branch there.
constexpr std::string_view commands[] = {"list",   "results", "close",  "reopen", "closes",
                                         "delete", "export",  "import", "approve"};
bool is_command(std::string_view word) {
    for (const std::string_view known : commands)
        if (word == known) return true;
    return false;
}

// Returns the problem in words, or an empty string once request.words holds a known command
// followed by its arguments.
std::string parse(int argc, char** argv, Request& request) {
    std::vector<char*> positional;
    for (int i = 0; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--yes" || word == "-y") {
            request.yes = true;
        } else if (word == "--voters") {
            request.voters = true;
        } else if (word == "--all") {
            request.all = true;
        } else if (word == "--config" || word.starts_with("--config=")) {
            if (word == "--config" && i + 1 == argc) return "--config needs a file name";
            // "--config=" has 9 characters, so the value starts at index 9. "--config=" alone
            // gives an empty name and is refused below.
            request.config = word == "--config" ? argv[++i] : std::string(word.substr(9));
            if (request.config.empty()) return "--config needs a file name";
        } else if (word.size() > 1 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9')) {
            // A lone "-" and words such as "-3" are not options and go with the plain words, so
            // "close -3" is answered by find_booth as not a booth number.
            return "unknown option \"" + std::string(word) + "\"";
        } else {
            positional.push_back(argv[i]);
        }
    }
    // "/bbs list" gives the directory /bbs and the command list; "list" alone keeps ".". A
    // directory named like a command has to be written with a path, such as ./list.
    if (!positional.empty() && !is_command(positional.front())) {
        request.dir = positional.front();
        positional.erase(positional.begin());
    }
    // Also reached when DIR was the sole word, as it has just been taken out.
    if (positional.empty()) return "no command";
    if (!is_command(positional.front()))
        return "unknown command \"" + std::string(positional.front()) + "\"";
    request.words = std::move(positional);
    return {};
}

bool locale_is_utf8() {
    // A program starts in the "C" locale, so the environment's has to be taken before nl_langinfo
    // can tell the terminal's character set. Only LC_CTYPE changes; number formats stay as they
    // were.
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// Goes by the real user id, not the effective one. "sysop" stands in for an id that has no entry
// in the password database.
std::string login_name() {
    if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_name != nullptr)
        return user->pw_name;
    return "sysop";
}

BoothDate today() {
    const host::LocalTime now = host::clock().now();
    return {static_cast<std::uint8_t>(now.day), static_cast<std::uint8_t>(now.month),
            static_cast<std::uint16_t>(now.year), static_cast<std::uint8_t>(now.day_of_week)};
}

// The context, read before the chdir so a relative FILE means what the sysop meant.
bool make_context(const Request& request, Context& context) {
    if (!request.config.empty()) {
        std::string problem;
        // No value means failure, with the reason in problem. The sysop asked for this file, so
        // the run stops instead of going on with defaults.
        context.config = report::read_configuration(request.config, problem);
        if (!context.config) {
            std::fprintf(stderr, "pollwick booths: %s\n", problem.c_str());
            return false;
        }
        // These view fields are set from the configuration only; without one they keep the
        // defaults of report::View.
        context.view.default_results = context.config->results;
        context.view.default_from_config = true;
        context.view.options_on = context.config->options_on;
        context.view.multi_answer = context.config->multi_answer;
        context.view.moderate = context.config->moderate;
        context.view.title = context.config->bbs_name;
    }
    const host::LocalTime now = host::clock().now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d", now.year, now.month, now.day,
                  now.hour, now.minute);
    context.view.as_of = stamp;
    // The day that closing days are measured against, by the listing and by the close and reopen
    // commands.
    context.view.today = {now.year, now.month, now.day};
    // Set whatever the command line says, so --all changes nothing in the listing; parse accepts
    // it and run merely checks that it goes with list.
    context.view.all = true;
    context.view.voters = request.voters;
    context.yes = request.yes;
    context.utf8 = locale_is_utf8();
    // The configured sysop's name comes first, then the login name, when there is no configuration
    // or its name is empty.
    const std::string name =
        context.config && !context.config->sysop.empty() ? context.config->sysop : login_name();
    context.sysop = booths::caller_named(name, today());
    // The session log names the sysop and node 0, the shell's.
    host::copy_field(OrbUserName, context.sysop.name);
    OrbNode = 0;
    // Done with the name and node before any command runs, as log_change writes through the door's
    // session log.
    OrbSetApplication("pollwick", "Pollwick", "pollwick.log");
    return true;
}

std::string visibility_column(const report::Booth& booth) {
    // No value here means the options could not be read, which differs from having none: a booth
    // without options still has a value and gets the "(default)" mark.
    if (!booth.results) return "damaged";
    std::string name = booths::visibility_name(*booth.results);
    if (booth.options == report::Options::none) name += " (default)";
    return name;
}

// Collects the whole table in out and writes it once at the end. If booths.dat cannot be read,
// standard output gets nothing, not even the heading.
int list(const Context& context) {
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line, "%4s  %-20s  %-24s %6s  %-7s  %-10s  %s\n", "#", "Subject",
                  "Author", "Votes", "State", "Closes", "Results");
    out += line;
    int status = 0;
    const bool read = report::gather_each(context.view, [&](report::Booth& booth) {
        // An unreadable booth keeps its row, with the reason in place of the columns. Status 1 is
        // remembered and the listing goes on to the next booth.
        if (!booth.readable) {
            std::snprintf(line, sizeof line, "%4d  %-20s  (%s)\n", booth.number,
                          booth.subject.c_str(), booth.error.c_str());
            out += for_terminal(context, line);
            status = 1;
            return;
        }
        // A question mark, not 0, so that votes that could not be counted are not taken for none.
        const std::string votes = booth.counted ? std::to_string(booth.total) : "?";
        const std::string state = listed::sysop_state(
            context.sysop, booth.file, booth.options == report::Options::damaged, booth.closed,
            context.view.today, context.config.has_value());
        // Laid out before for_terminal converts it: in CP437 a character is one byte, so %-20.20s
        // pads and cuts by characters. In UTF-8 the same format would count bytes, shift the
        // columns and could cut a character in two.
        std::snprintf(line, sizeof line, "%4d  %-20.20s  %-24.24s %6s  %-7s  %-10s  %s\n",
                      booth.number, booth.subject.c_str(),
                      report::author_shown(booth, context.view).c_str(), votes.c_str(),
                      state.c_str(), booth.closes.empty() ? "never" : booth.closes.c_str(),
                      visibility_column(booth).c_str());
        out += for_terminal(context, line);
        // A booth that was readable may still carry an error; it gets its row, then this line
        // below it, and makes the status 1.
        if (!booth.error.empty()) {
            out += "      (" + booth.error + ")\n";
            status = 1;
        }
    });
    if (!read) {
        std::fprintf(stderr, "pollwick booths: booths.dat: %s\n",
                     report::read_failure(errno).c_str());
        return 1;
    }
    // A failed write gives 1 even when every booth was read well.
    return host::write_all(STDOUT_FILENO, out) ? status : 1;
}

// The booths the words name, as numbers; empty words: every booth.
std::optional<std::vector<int>> numbers(std::span<char* const> words, int& status) {
    std::vector<int> wanted;
    // Stops at the first word that names no booth; find_booth has then printed the reason and set
    // status.
    for (char* const word : words) {
        const auto target = find_booth(word, status);
        if (!target) return std::nullopt;
        wanted.push_back(target->number);
    }
    return wanted;
}

// Serves both results and export: the format chooses the writer, and the words choose the booths.
int write_booths(const Context& context, report::Format format, std::span<char* const> words) {
    int status = 0;
    // All words are looked up before the writer starts, so a bad number in "export 1 999" prints
    // no half of an export.
    const auto wanted = numbers(words, status);
    if (!wanted) return status;
    report::Sink sink(STDOUT_FILENO);
    const auto writer = report::make_writer(format, context.view, sink, context.utf8);
    // begin and end frame the list of booths in JSON; the text format is written without them.
    if (format == report::Format::json) writer->begin();
    int count = 0;
    int incomplete = 0;
    const bool read = report::gather_each(context.view, [&](report::Booth& booth) {
        // An empty list lets every booth through. Otherwise the words only select: "export 3 1 3"
        // writes each of the two booths once, in the order gather_each brings them.
        if (!wanted->empty() &&
            std::find(wanted->begin(), wanted->end(), booth.number) == wanted->end())
            return;
        // Counts the booths written, not those in the index, since end puts it in the export.
        ++count;
        if (!report::complete(booth)) ++incomplete;
        writer->booth(booth);
    });
    if (!read) {
        std::fprintf(stderr, "pollwick booths: booths.dat: %s\n",
                     report::read_failure(errno).c_str());
        return 1;
    }
    // Comes after the loop because both counts are known only then, and before the flush so the
    // closing part is flushed too.
    if (format == report::Format::json) writer->end(count, incomplete);
    // The sink keeps its own error number, which is used here because errno may have changed since
    // the write failed.
    if (!sink.flush()) {
        std::fprintf(stderr, "pollwick booths: standard output: %s\n", std::strerror(sink.error()));
        return 1;
    }
    if (incomplete > 0)
        std::fprintf(stderr, "pollwick booths: %d booth%s could not be read whole\n", incomplete,
                     incomplete == 1 ? "" : "s");
    // Incomplete booths are still written, but the status tells a script that something is
    // lacking.
    return incomplete > 0 ? 1 : 0;
}

int results(const Context& context, std::span<char* const> words) {
    // Exactly one word, also because write_booths would take none to mean every booth.
    if (words.size() != 1) return usage_error("results takes one booth number");
    return write_booths(context, report::Format::text, words);
}

int export_booths(Context& context, std::span<char* const> words) {
    // Set before the writer is made from the view, so an export carries its voters whether or not
    // --voters was given.
    context.view.voters = true;
    return write_booths(context, report::Format::json, words);
}

} // namespace

// Turns a word into a booth by its place in the index as it stands now. Each command that takes a
// booth number goes through here, so they all refuse the same words in the same way.
std::optional<Target> find_booth(std::string_view word, int& status) {
    int number = 0;
    // Six digits at most keep the number at 999999 or below, well within an int.
    bool digits = !word.empty() && word.size() <= 6;
    for (const char c : word) {
        // Once false, digits stays false, so "4x2" is refused and not read as 42. Leading zeros
        // are fine: "042" is booth 42, while "000" comes to 0 and is refused, as numbers start at
        // 1.
        digits = digits && c >= '0' && c <= '9';
        if (digits) number = number * 10 + (c - '0');
    }
    if (!digits || number == 0) {
        status = usage_error("not a booth number: \"" + std::string(word) + "\"");
        return std::nullopt;
    }
    const auto records = booths::read_index();
    // A booths.dat that does not exist is no failure: it means no booths, and the next test
    // answers with "0 listed".
    if (!records && errno != ENOENT) {
        std::fprintf(stderr, "pollwick booths: booths.dat: %s\n",
                     report::read_failure(errno).c_str());
        status = 1;
        return std::nullopt;
    }
    if (!records || static_cast<std::size_t>(number) > records->size()) {
        std::fprintf(stderr, "pollwick booths: booth %d: there is no such booth (%zu listed)\n",
                     number, records ? records->size() : std::size_t{0});
        status = 1;
        return std::nullopt;
    }
    // Booth 3 is the record at index 2. The tests above keep the index within 0 and size - 1, and
    // Target holds its own copy, as records ends with this call.
    return Target{number, (*records)[static_cast<std::size_t>(number) - 1]};
}

int failed(const Target& target, std::string_view what) {
    // Converts the subject to UTF-8 whatever the terminal; what is printed as it comes, so callers
    // pass text that is ready to show.
    std::fprintf(stderr, "pollwick booths: booth %d (%s): %.*s\n", target.number,
                 host::cp437_to_utf8(target.record.subject).c_str(), static_cast<int>(what.size()),
                 what.data());
    return 1;
}

void log_change(const Context&, std::string_view what) {
    // The prefix marks the line as a change made from the shell's booths command.
    door::log_session_note("booths: " + std::string(what));
}

std::string for_terminal(const Context& context, std::string_view cp437) {
    return context.utf8 ? host::cp437_to_utf8(cp437) : host::cp437_without_c1(cp437);
}

// The order counts: the context is made and import's FILE resolved while the working directory is
// still the sysop's, then DIR is entered, and then the command runs.
int run(int argc, char** argv) {
    if (argc == 1 && (std::string_view(argv[0]) == "--help" || std::string_view(argv[0]) == "-h"))
        return host::write_all(STDOUT_FILENO, usage) ? 0 : 1;
    Request request;
    if (const std::string problem = parse(argc, argv, request); !problem.empty())
        return usage_error(problem);
    Context context;
    if (!make_context(request, context)) return 1;
    // FILE means what it meant where the sysop typed it, not inside DIR.
    std::string file;
    // An absolute name needs no change. An import with the wrong number of words is left alone for
    // import_booths to deal with.
    if (request.words.front() == std::string_view("import") && request.words.size() == 2 &&
        request.words[1][0] != '/') {
        char here[4096];
        if (::getcwd(here, sizeof here) != nullptr) {
            file = std::string(here) + "/" + request.words[1];
            // file is declared outside this block because the word points into it until
            // import_booths is done.
            request.words[1] = file.data();
        }
    }
    // The commands are given no directory; DIR reaches them only as the working directory, in
    // which find_booth and the others look for the booth files.
    if (::chdir(request.dir.c_str()) != 0) {
        std::fprintf(stderr, "pollwick booths: %s: %s\n", request.dir.c_str(),
                     std::strerror(errno));
        return 1;
    }
    const std::string_view command = request.words.front();
    // parse has made sure there is a command at the front, so dropping one word is valid and may
    // leave an empty span.
    const std::span<char* const> words = std::span(request.words).subspan(1);
    if (request.all && command != "list") return usage_error("--all goes with list");
    if (command == "list") return words.empty() ? list(context) : usage_error("list takes no more");
    if (command == "results") return results(context, words);
    if (command == "export") return export_booths(context, words);
    if (command == "close") return close_booth(context, words);
    if (command == "reopen") return reopen_booth(context, words);
    if (command == "closes") return set_closing_day(context, words);
    if (command == "delete") return delete_booth(context, words);
    if (command == "approve") return approve(context, words);
    // import is the one command left, since parse lets no unknown word through.
    return import_booths(context, words);
}

} // namespace admin
