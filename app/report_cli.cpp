// `pollwick report`: the command line, the directory, the output.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <unistd.h>

#include "app/report.h"
#include "host/clock.h"
#include "host/fd.h"

namespace report {

namespace {

// Turns the words of the command line into a Request, moves into the chosen directory, gathers the
// booths there and writes them to standard output in one of four formats. run takes the steps in a
// fixed order, parse, chdir, gather, render and write_out, and the first that fails ends it. The
// exit status is 0 when the output was written, 1 when a step failed and 2 when parse refused the
// words.
enum class Format { text, csv, json, html };

struct Request {
    Format format = Format::text;
    bool voters = false;
    std::string dir = ".";
};

constexpr std::string_view usage =
    "usage: pollwick report [--format text|csv|json|html] [--voters] [DIR]\n";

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

// false: the words are not a request; the reason is on standard error.
bool parse(int argc, char** argv, Request& request) {
    bool have_dir = false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--voters") {
            request.voters = true;
        } else if (word == "--format" || word.starts_with("--format=")) {
            // "--format" has 8 characters, so a longer word here begins with "--format=" and its
            // value starts at index 9: "--format=csv" gives "csv". A bare "--format=" gives an
            // empty name, which format_named refuses.
            const bool joined = word.size() > 8;
            // The separate form takes the next word as its value, so there must be one before ++i
            // steps onto it.
            if (!joined && i + 1 == argc) return false;
            if (!format_named(joined ? word.substr(9) : std::string_view(argv[++i]),
                              request.format))
                return false;
        } else if (!word.empty() && word[0] == '-' && word != "-") {
            return false;
        } else if (!have_dir) {
            request.dir = word;
            have_dir = true;
        } else {
            return false;
        }
    }
    return true;
}

bool locale_is_utf8() {
    // Must come before nl_langinfo: a program starts in the "C" locale, and only this call adopts
    // the one from the environment.
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

std::string render(const Request& request, const std::vector<Booth>& booths) {
    switch (request.format) {
    case Format::csv:
        return to_csv(booths, request.voters);
    case Format::json:
        return to_json(booths, request.voters);
    case Format::html:
        return to_html(booths, request.voters);
    case Format::text:
        break;
    }
    return to_text(booths, request.voters, locale_is_utf8());
}

bool write_out(std::string_view data) {
    return host::write_all(STDOUT_FILENO, data);
}

// The reason is taken from errno, so call this before anything else can change it.
int fail(const std::string& what) {
    // open_shared's refusals of a link or of what is no regular file.
    const char* reason =
        errno == ELOOP || errno == EINVAL ? "not a regular file" : std::strerror(errno);
    std::fprintf(stderr, "pollwick report: %s: %s\n", what.c_str(), reason);
    return 1;
}

} // namespace

int run(int argc, char** argv) {
    Request request;
    // Help counts only as the sole word; beside others, parse refuses it like an unknown option.
    // Asked for, the usage goes to standard output; after a refusal it goes to standard error.
    if (argc == 1 && std::string_view(argv[0]) == "--help") {
        return write_out(usage) ? 0 : 1;
    }
    if (!parse(argc, argv, request)) {
        std::fputs(usage.data(), stderr);
        return 2;
    }
    // The booth files' names are relative: the report reads from inside DIR.
    if (::chdir(request.dir.c_str()) != 0) return fail(request.dir);
    const host::LocalTime now = host::clock().now();
    const Gathered gathered = gather(request.voters, {now.year, now.month, now.day});
    if (!gathered.ok) return fail(request.dir + "/booths.dat");
    if (!write_out(render(request, gathered.booths))) return fail("standard output");
    return 0;
}

} // namespace report
