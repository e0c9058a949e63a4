// `pollwick report`: the command line, the directory, the output.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <unistd.h>

#include "app/report/report.h"
#include "host/clock.h"
#include "host/fd.h"

namespace report {

namespace {

// Turns the words after `pollwick report` into a Request, completes its view and drives the report
// to standard output. run parses the words, reads the configuration, changes into the directory
// and puts the time into the view; only then does it make the writer, which gather_each's callback
// feeds one booth at a time. The writer is given the Request's view, so that view is complete
// before the writer exists and outlives it. The exit status is 0 for a whole report, 1 for a
// failure, 2 for bad words and 3 when a booth was incomplete.
struct Request {
    Format format = Format::text;
    View view;
    std::string config;
    // Kept apart from the title's text, so that --title= can ask for an empty title and the
    // configured BBS name does not replace it.
    bool have_title = false;
    std::string dir = ".";
};

constexpr std::string_view usage =
    "usage: pollwick report [--all] [--voters] [--format text|csv|json|html]\n"
    "                       [--config FILE] [--title TEXT] [DIR]\n";

int usage_error(std::string_view why) {
    std::fprintf(stderr, "pollwick report: %.*s\n%s", static_cast<int>(why.size()), why.data(),
                 usage.data());
    return 2;
}

// Names match exactly, case included, and format is written only on a match.
bool format_named(std::string_view name, Format& format) {
    constexpr std::pair<std::string_view, Format> names[] = {{"text", Format::text},
                                                             {"csv", Format::csv},
                                                             {"json", Format::json},
                                                             {"html", Format::html}};
    for (const auto& [known, value] : names) {
        if (name == known) {
            format = value;
            return true;
        }
    }
    return false;
}

// An option's value, joined ("--format=csv") or the next word. nullopt:
// this word is not the option; missing is set when its value is absent.
std::optional<std::string_view> option_value(std::string_view option, int argc, char** argv, int& i,
                                             bool& missing) {
    const std::string_view word = argv[i];
    // For --format, "--format=csv" gives "csv" and "--format=" an empty value that does not count
    // as missing; "--formats" fails both this test and the next.
    if (word.starts_with(option) && word.size() > option.size() && word[option.size()] == '=')
        return word.substr(option.size() + 1);
    if (word != option) return std::nullopt;
    if (i + 1 == argc) {
        missing = true;
        // An optional that holds an empty value: with nullopt, parse would go on and call the
        // option unknown.
        return std::string_view();
    }
    // Steps i past the value, so parse's loop does not meet it again. The next word is taken
    // whatever it looks like: "--title --all" sets the title to "--all".
    return std::string_view(argv[++i]);
}

// Empty: the words are a request; else what is wrong with them.
std::string parse(int argc, char** argv, Request& request) {
    bool have_dir = false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view word = argv[i];
        bool missing = false;
        if (word == "--all") {
            request.view.all = true;
        } else if (word == "--voters") {
            request.view.voters = true;
        } else if (const auto value = option_value("--format", argc, argv, i, missing)) {
            if (missing) return "--format needs a value: text, csv, json or html";
            if (!format_named(*value, request.format))
                return "unknown format \"" + std::string(*value) + "\": text, csv, json or html";
        } else if (const auto file = option_value("--config", argc, argv, i, missing)) {
            // Refusing an empty name keeps an empty config free to mean that no file was given, as
            // take_configuration reads it.
            if (missing || file->empty()) return "--config needs a file name";
            request.config = *file;
        } else if (const auto title = option_value("--title", argc, argv, i, missing)) {
            if (missing) return "--title needs a text";
            request.view.title = *title;
            request.have_title = true;
        } else if (!word.empty() && word[0] == '-' && word != "-") {
            return "unknown option \"" + std::string(word) + "\"";
        } else if (!have_dir) {
            // An empty word and a lone "-" get here too, as directory names.
            request.dir = word;
            have_dir = true;
        } else {
            return "one directory only (\"" + request.dir + "\", then \"" + std::string(word) +
                   "\")";
        }
    }
    // Who voted for what is never anybody's but the sysop's.
    if (request.view.voters) request.view.all = true;
    return {};
}

bool locale_is_utf8() {
    // A program starts in the "C" locale; before this call nl_langinfo would not tell the user's
    // character set.
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

int fail(const std::string& what, int error) {
    std::fprintf(stderr, "pollwick report: %s: %s\n", what.c_str(), read_failure(error).c_str());
    return 1;
}

std::string stamp(const host::LocalTime& now) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", now.year, now.month, now.day,
                  now.hour, now.minute);
    return text;
}

// Read before the chdir, so a relative FILE names what the sysop meant.
bool take_configuration(Request& request) {
    if (request.config.empty()) return true;
    std::string problem;
    const auto config = read_configuration(request.config, problem);
    if (!config) {
        std::fprintf(stderr, "pollwick report: %s\n", problem.c_str());
        return false;
    }
    request.view.default_results = config->results;
    request.view.default_from_config = true;
    request.view.options_on = config->options_on;
    request.view.multi_answer = config->multi_answer;
    request.view.moderate = config->moderate;
    if (!request.have_title) request.view.title = config->bbs_name;
    return true;
}

} // namespace

int run(int argc, char** argv) {
    Request request;
    if (argc == 1 && (std::string_view(argv[0]) == "--help" || std::string_view(argv[0]) == "-h"))
        return host::write_all(STDOUT_FILENO, usage) ? 0 : 1;
    if (const std::string problem = parse(argc, argv, request); !problem.empty())
        return usage_error(problem);
    if (!take_configuration(request)) return 1;
    // The booth files' names are relative: the report reads from inside DIR.
    if (::chdir(request.dir.c_str()) != 0) return fail(request.dir, errno);
    // One reading of the clock serves both fields, so as_of and today cannot name different days
    // around midnight.
    const host::LocalTime now = host::clock().now();
    request.view.as_of = stamp(now);
    request.view.today = {now.year, now.month, now.day};

    Sink sink(STDOUT_FILENO);
    const auto writer = make_writer(request.format, request.view, sink, locale_is_utf8());
    writer->begin();
    int booths = 0;
    int incomplete = 0;
    const bool read = gather_each(request.view, [&](Booth& booth) {
        ++booths;
        if (!complete(booth)) ++incomplete;
        writer->booth(booth);
    });
    // Returns before end, so the report gets no closing part and the status is 1, not 3.
    if (!read) return fail(request.dir + "/booths.dat", errno);
    writer->end(booths, incomplete);
    // Comes before the test for incomplete booths, so a failed write gives 1 even when booths were
    // incomplete as well.
    if (!sink.flush()) return fail("standard output", sink.error());
    if (incomplete == 0) return 0;
    std::fprintf(stderr, "pollwick report: incomplete: %d booth%s could not be read whole\n",
                 incomplete, incomplete == 1 ? "" : "s");
    return 3;
}

} // namespace report
