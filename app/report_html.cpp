// The report as one self-contained HTML page: no script, nothing loaded from
// elsewhere (the page's own policy forbids both), booth text as UTF-8 with
// every character that HTML gives a meaning escaped.
#include "app/report.h"
#include "host/cp437.h"

namespace report {

namespace {

// Builds the page in one string held by HtmlOut, which the functions below extend through chained
// calls. to_html puts page_head first, then a section for each booth, then page_foot, and takes
// the string out at the end. A readable booth's section holds its question, details, counts and,
// on request, voters; an unreadable one gets a single sentence instead. Booth text must go through
// text, which converts and escapes it, while markup appends tags and labels just as they are.
constexpr std::string_view page_head = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Booths</title>
<style>
body { font-family: sans-serif; max-width: 48em; margin: 1em auto; padding: 0 1em; }
section { border-top: 1px solid #999; padding: 0.5em 0; }
dl { display: grid; grid-template-columns: max-content auto; gap: 0.2em 1em; }
dt { font-weight: bold; }
dd { margin: 0; }
table { border-collapse: collapse; }
th, td { text-align: left; padding: 0.1em 0.6em; }
td.n { text-align: right; }
.bar { display: inline-block; height: 0.8em; background: #36c; }
</style>
</head>
<body>
<h1>Booths</h1>
)";

constexpr std::string_view page_foot = "</body>\n</html>\n";

class HtmlOut {
  public:
    // Code page 437 text, escaped.
    HtmlOut& text(std::string_view cp437) {
        // Conversion comes before escaping, so the cases see UTF-8. The bytes of a multi-byte
        // character are all 0x80 or above and match none of them, so such characters pass through
        // whole, while "A<B" becomes "A&lt;B".
        for (const char c : host::cp437_to_utf8(cp437)) {
            switch (c) {
            case '&':
                out_ += "&amp;";
                break;
            case '<':
                out_ += "&lt;";
                break;
            case '>':
                out_ += "&gt;";
                break;
            case '"':
                out_ += "&quot;";
                break;
            case '\'':
                out_ += "&#39;";
                break;
            default:
                out_ += c;
            }
        }
        return *this;
    }
    // Appends without escaping; text from a booth file passed here could break the page's
    // structure.
    HtmlOut& markup(std::string_view html) {
        out_ += html;
        return *this;
    }
    HtmlOut& number(std::int64_t value) { return markup(std::to_string(value)); }
    // Moves the string out, so it is the last call on the object.
    std::string take() { return std::move(out_); }

  private:
    std::string out_;
};

// The name goes out unescaped and must already be valid HTML; only the value is escaped.
void term(HtmlOut& out, std::string_view name, std::string_view cp437) {
    out.markup("<dt>").markup(name).markup("</dt><dd>").text(cp437).markup("</dd>\n");
}

void details(HtmlOut& out, const Booth& booth, bool with_voters) {
    out.markup("<dl>\n");
    term(out, "File", booth.file);
    for (const Term& detail : detail_terms(booth, with_voters))
        term(out, detail.label, detail.value);
    out.markup("</dl>\n");
}

void count_row(HtmlOut& out, std::string_view cp437, std::int64_t votes, int percent) {
    out.markup("<tr><td>").text(cp437).markup("</td><td class=\"n\">").number(votes);
    out.markup("</td><td class=\"n\">").number(percent).markup("%</td><td><span class=\"bar\" ");
    // Two pixels for each percent: 37% draws a bar 74px wide, 100% one of 200px.
    out.markup("style=\"width: ").number(2 * percent).markup("px\"></span></td></tr>\n");
}

// Each row fills the same four columns, the last being the bar under an empty heading. Rows
// without a percentage put empty cells in the columns they do not use.
void counts(HtmlOut& out, const Booth& booth) {
    out.markup("<table>\n<thead><tr><th>Choice</th><th>Votes</th><th>Percent</th><th></th>"
               "</tr></thead>\n<tbody>\n");
    for (const Choice& choice : booth.choices)
        count_row(out, choice.text, choice.votes, choice.percent);
    // Votes that match no listed choice get a row only when there are some, so that the rows can
    // still be added up against the total.
    if (booth.other != 0) {
        out.markup("<tr><td><em>no choice</em></td><td class=\"n\">").number(booth.other);
        out.markup("</td><td></td><td></td></tr>\n");
    }
    out.markup("</tbody>\n<tfoot><tr><th>Total</th><td class=\"n\">").number(booth.total);
    out.markup("</td><td></td><td></td></tr></tfoot>\n</table>\n");
}

// The choice appears as the number held in the voter's record. The counts table prints no numbers,
// so a reader matches them by the order of its rows, starting at 1.
void voters(HtmlOut& out, const Booth& booth) {
    out.markup("<h3>Voters</h3>\n<table>\n<thead><tr><th>Voter</th><th>Choice</th></tr></thead>"
               "\n<tbody>\n");
    for (const Voter& voter : booth.voters) {
        out.markup("<tr><td>").text(voter.name).markup("</td><td class=\"n\">");
        out.number(voter.choice).markup("</td></tr>\n");
    }
    out.markup("</tbody>\n</table>\n");
}

void section(HtmlOut& out, const Booth& booth, bool with_voters) {
    out.markup("<section>\n<h2>").number(booth.number).markup(". ").text(booth.subject);
    out.markup("</h2>\n");
    if (!booth.readable) {
        out.markup("<p>File ").text(booth.file).markup(": its definition cannot be read.</p>\n");
    } else {
        out.markup("<p>").text(booth.question).markup("</p>\n");
        details(out, booth, with_voters);
        counts(out, booth);
        if (with_voters) voters(out, booth);
    }
    out.markup("</section>\n");
}

} // namespace

std::string to_html(const std::vector<Booth>& booths, bool with_voters) {
    HtmlOut out;
    out.markup(page_head);
    if (booths.empty()) out.markup("<p>No booths.</p>\n");
    for (const Booth& booth : booths) section(out, booth, with_voters);
    out.markup(page_foot);
    return out.take();
}

} // namespace report
