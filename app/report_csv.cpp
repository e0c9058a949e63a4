// The report as CSV (RFC 4180): a header, then one row per choice, UTF-8,
// CR LF line ends, a field quoted when it holds a comma, a quote or a line
// end. A booth without choices, or unreadable, has one row with the choice
// columns empty; votes for no choice get a row of their own.
#include "app/report.h"
#include "host/cp437.h"

namespace report {

namespace {

constexpr std::string_view crlf = "\r\n";

void add_field(std::string& row, std::string_view utf8) {
    if (!row.empty()) row += ',';
    if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
        row += utf8;
        return;
    }
    row += '"';
    for (const char c : utf8) {
        if (c == '"') row += '"';
        row += c;
    }
    row += '"';
}

void add_text(std::string& row, std::string_view cp437) {
    add_field(row, host::cp437_to_utf8(cp437));
}

std::string_view yes_no(bool value) {
    return value ? "yes" : "no";
}

std::string header(bool with_voters) {
    std::string row;
    for (const std::string_view name :
         {"booth", "subject", "file", "readable", "question", "author", "anonymous", "created",
          "closed", "closes", "results", "options", "choice", "text", "votes", "percent", "total"})
        add_field(row, name);
    if (with_voters) add_field(row, "voters");
    return row;
}

// The columns every row of a booth shares, up to and including "options".
std::string booth_columns(const Booth& booth) {
    std::string row;
    add_field(row, std::to_string(booth.number));
    add_text(row, booth.subject);
    add_text(row, booth.file);
    add_field(row, yes_no(booth.readable));
    if (!booth.readable) {
        row += std::string(8, ',');
        return row;
    }
    add_text(row, booth.question);
    add_text(row, booth.author);
    add_field(row, yes_no(booth.anonymous));
    add_text(row, booth.created);
    add_field(row, yes_no(booth.closed));
    add_text(row, booth.closes);
    add_field(row, booth.results ? booths::visibility_name(*booth.results) : "");
    add_field(row, options_name(booth.options));
    return row;
}

// The voters of choice number k; k 0: those whose vote names no choice.
std::string voters_of(const Booth& booth, std::int64_t k) {
    const auto count = static_cast<std::int64_t>(booth.choices.size());
    std::string names;
    for (const Voter& voter : booth.voters) {
        const bool none = voter.choice < 1 || voter.choice > count;
        if (k == 0 ? !none : voter.choice != k) continue;
        if (!names.empty()) names += crlf;
        names += host::cp437_to_utf8(voter.name);
    }
    return names;
}

void add_rows(std::string& out, const Booth& booth, bool with_voters) {
    const std::string shared = booth_columns(booth);
    const auto row = [&](std::string_view number, std::string_view text, std::string_view votes,
                         std::string_view percent, std::int64_t k) {
        std::string line = shared;
        add_field(line, number);
        add_text(line, text);
        add_field(line, votes);
        add_field(line, percent);
        add_field(line, booth.readable ? std::to_string(booth.total) : "");
        if (with_voters) add_field(line, booth.readable ? voters_of(booth, k) : "");
        out += line;
        out += crlf;
    };
    for (std::size_t k = 1; k <= booth.choices.size(); ++k) {
        const Choice& choice = booth.choices[k - 1];
        row(std::to_string(k), choice.text, std::to_string(choice.votes),
            std::to_string(choice.percent), static_cast<std::int64_t>(k));
    }
    if (booth.other != 0) row("", "", std::to_string(booth.other), "", 0);
    if (booth.choices.empty() && booth.other == 0) row("", "", "", "", 0);
}

} // namespace

std::string to_csv(const std::vector<Booth>& booths, bool with_voters) {
    std::string out = header(with_voters);
    out += crlf;
    for (const Booth& booth : booths) add_rows(out, booth, with_voters);
    return out;
}

} // namespace report
