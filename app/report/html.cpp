// The report as one self-contained HTML page to publish: no script, nothing
// loaded from elsewhere (the page's own policy forbids both), booth text as
// UTF-8 with every character that HTML gives a meaning escaped. Every
// booth's table has the same columns of the same widths, so the bars of all
// booths start at one place and compare at a glance.
#include "app/report/writers.h"
#include "host/cp437.h"

namespace report {

namespace {

// Writes one HTML page piece by piece: begin puts the head and the page's header, booth one
// article, end the footer and the closing tags, so they must be called in that order, with begin
// and end once each. What an article holds depends on whether the booth is readable and counted,
// and on the view. Everything goes out through HtmlOut, which keeps two ways apart: text converts
// and escapes what booths and settings supply, markup passes HTML on untouched. The View and the
// Sink are held by reference and must outlive the writer.
constexpr std::string_view page_style = R"(<style>
body { margin: 0; background: #eef1f6; color: #1d2330;
  font: 16px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; }
.top { background: #1f2a44; color: #fff; padding: 1.6em 1em 1.3em; }
.top > div, main, footer { max-width: 50em; margin: 0 auto; }
h1 { margin: 0; font-size: 1.8em; line-height: 1.2; }
.sub { margin: .25em 0 0; color: #c3cde3; }
.sysop { margin: .8em 0 0; padding: .5em .8em; border-radius: 6px; background: #8c2020;
  color: #fff; }
main { padding: 1.2em 1em .5em; }
.booth { background: #fff; border-radius: 10px; box-shadow: 0 1px 3px rgba(20, 30, 60, .15);
  padding: 1em 1.25em 1.1em; margin: 0 0 1.2em; }
h2 { margin: 0; font-size: 1.25em; }
h2 .num { color: #7a849b; font-weight: normal; margin-right: .3em; }
.question { margin: .3em 0 .7em; font-size: 1.05em; }
.facts { display: flex; flex-wrap: wrap; gap: .35em; margin: 0 0 .9em; padding: 0;
  list-style: none; font-size: .85em; color: #475270; }
.facts li { background: #eef1f6; border-radius: 1em; padding: .1em .75em; }
.facts .open { background: #daf1df; color: #145c2a; }
.facts .closed { background: #f5dede; color: #7a1c1c; }
table { width: 100%; border-collapse: collapse; table-layout: fixed; }
col.choice { width: 44%; }
col.count { width: 4.5em; }
col.share { width: 4em; }
th, td { padding: .3em .45em; text-align: left; vertical-align: middle;
  overflow-wrap: anywhere; }
thead th { font-size: .8em; font-weight: 600; color: #7a849b; text-transform: uppercase;
  letter-spacing: .04em; }
tbody td { border-top: 1px solid #e8ecf3; }
tfoot td, tfoot th { border-top: 2px solid #d5dbe7; font-weight: 600; }
.n { text-align: right; font-variant-numeric: tabular-nums; }
.track { background: #edf0f6; border-radius: 4px; height: .95em; }
.bar { background: #3a6bd6; border-radius: 4px; height: 100%; }
.note { margin: .2em 0 .8em; padding: .55em .85em; border-radius: 6px; background: #fff4d6;
  border-left: 4px solid #e0a100; }
.fault { background: #fde4e1; border-left-color: #c23b22; }
ol.choices { margin: 0; padding-left: 1.6em; }
ol.choices li { padding: .15em 0; }
h3 { font-size: 1em; margin: 1em 0 .3em; }
footer { padding: 0 1em 2em; color: #6b7690; font-size: .85em; text-align: center; }
</style>
)";
// Only on a sysop's page that has a booth awaiting approval.
constexpr std::string_view pending_style =
    "<style>\n.facts .pending { background: #fff4d6; color: #6b4a00; }\n</style>\n";

// Each method returns the object itself, so one chain can wrap escaped text in markup. Open tags
// are not tracked: callers must close what they open.
class HtmlOut {
  public:
    explicit HtmlOut(Sink& sink) : sink_(sink) {}
    // Code page 437 text, escaped.
    HtmlOut& text(std::string_view cp437) {
        std::string out;
        // Escapes after the conversion, one byte at a time. The characters looked for are ASCII,
        // and no byte of a longer UTF-8 sequence is, so such sequences pass whole. An ampersand
        // added to out is not read again, so nothing is escaped twice.
        for (const char c : host::cp437_to_utf8(cp437)) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
            }
        }
        return markup(out);
    }
    // Puts html out as it stands. Text from a booth, a voter or the configuration must go through
    // text instead, or its characters would be taken as HTML.
    HtmlOut& markup(std::string_view html) {
        sink_.put(html);
        return *this;
    }
    HtmlOut& number(std::int64_t value) { return markup(std::to_string(value)); }

  private:
    Sink& sink_;
};

// The state in words: "Open", "Open until 12/31/2099", "Closed", ...
std::string state_words(const Booth& booth) {
    // Tested first, so damaged options take precedence over the closed flag and the closing date.
    if (booth.options == Options::damaged) return "Closed for repair";
    if (!booth.closed) return booth.closes.empty() ? "Open" : "Open until " + booth.closes;
    return booth.closes.empty() ? "Closed" : "Closed after " + booth.closes;
}

std::string results_words(const Booth& booth) {
    // Guards the dereference below: results holds no value when the options file is damaged.
    if (!booth.results) return "Results for the author only, until repaired";
    return "Results for " + std::string(visibility_words(*booth.results));
}

class HtmlWriter : public Writer {
  public:
    // any_pending is asked here because begin writes the head before the first booth arrives. The
    // view must be final by now, and run completes it first.
    HtmlWriter(const View& view, Sink& sink)
        : view_(view), out_(sink), pending_style_(any_pending(view)) {}

    void begin() override {
        // The policy refuses everything by default; 'unsafe-inline' for styles is what lets the
        // style element and each bar's style attribute work. Without it the page would lose its
        // layout and the bars their lengths.
        out_.markup("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                    "style-src 'unsafe-inline'\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                    "<title>");
        out_.markup("Voting booths");
        if (!view_.title.empty()) out_.markup(" - ").text(view_.title);
        out_.markup("</title>\n").markup(page_style);
        if (pending_style_) out_.markup(pending_style);
        out_.markup("</head>\n<body>\n");
        // For the sysop who reads the page's source; callers never see it.
        out_.markup("<!-- ").text(default_results_note(view_)).markup(" -->\n");
        out_.markup("<header class=\"top\"><div>\n<h1>");
        if (view_.title.empty())
            out_.markup("Voting booths</h1>\n<p class=\"sub\">");
        else
            out_.text(view_.title).markup("</h1>\n<p class=\"sub\">Voting booths &middot; ");
        out_.markup("as of ").text(view_.as_of).markup("</p>\n");
        // --voters turns all on as well, so a page that lists voters carries this warning too.
        if (view_.all) {
            out_.markup("<p class=\"sysop\">Sysop's view: hidden results, file names and "
                        "anonymous authors are shown. Do not publish this page.</p>\n<p "
                        "class=\"sub\">")
                .text(default_results_note(view_))
                .markup("</p>\n");
        }
        out_.markup("</div></header>\n<main>\n");
    }

    // Below the heading an article takes one of three shapes: an unreadable booth has its error
    // and, in the sysop's view, its file; a counted one has the table of votes; any other has its
    // choices without numbers.
    void booth(const Booth& booth) override {
        out_.markup("<article class=\"booth\">\n<h2><span class=\"num\">").number(booth.number);
        out_.markup(".</span>").text(booth.subject).markup("</h2>\n");
        if (booth.readable) {
            out_.markup("<p class=\"question\">").text(booth.question).markup("</p>\n");
            facts(booth);
        }
        if (!booth.error.empty()) {
            out_.markup("<p class=\"note fault\">");
            // A readable booth can have an error too, when only part of it was read; its facts and
            // choices still appear.
            out_.markup(booth.readable ? "Not all of this booth could be read just now: "
                                       : "This booth could not be read just now: ");
            out_.text(booth.error).markup(".</p>\n");
        }
        if (!booth.readable) {
            if (view_.all) facts_file_only(booth);
        } else if (booth.counted) {
            counts(booth);
            if (view_.voters) voters(booth);
        } else {
            if (!booth.hidden.empty())
                out_.markup("<p class=\"note\">Results ").text(booth.hidden).markup(".</p>\n");
            choice_list(booth);
        }
        out_.markup("</article>\n");
    }

    // Both counts come from run, since the writer keeps none. Incomplete booths are also among
    // booths: end(5, 1) says that 1 booth could not be read whole, then gives 5 booths.
    void end(int booths, int incomplete) override {
        if (booths == 0) out_.markup("<p class=\"booth\">No booths yet.</p>\n");
        out_.markup("</main>\n<footer>");
        if (incomplete > 0) {
            out_.number(incomplete).markup(incomplete == 1 ? " booth" : " booths");
            out_.markup(" could not be read whole; this page is incomplete.<br>\n");
        }
        out_.number(booths).markup(booths == 1 ? " booth" : " booths");
        out_.markup(" &middot; as of ").text(view_.as_of).markup("</footer>\n</body>\n</html>\n");
    }

  private:
    // css goes out unescaped and must be a plain class name; cp437 is escaped. An empty css leaves
    // the class attribute out.
    void fact(std::string_view css, std::string_view cp437) {
        out_.markup("<li");
        if (!css.empty()) out_.markup(" class=\"").markup(css).markup("\"");
        out_.markup(">").text(cp437).markup("</li>");
    }

    void facts(const Booth& booth) {
        out_.markup("<ul class=\"facts\">");
        fact(booth.closed ? "closed" : "open", state_words(booth));
        if (booth.pending) fact("pending", "Awaiting approval");
        fact({}, "By " + author_shown(booth, view_));
        fact({}, "Created " + booth.created);
        fact({}, booth.hidden.empty() ? results_words(booth) : "Results hidden");
        if (booth.picks > 1)
            fact({}, "Up to " + std::to_string(booth.picks) +
                         " choices per caller; shares are of the voters");
        if (view_.all) fact({}, "File " + booth.file);
        out_.markup("</ul>\n");
    }

    // Stands in for facts when the booth could not be read, leaving out state, author and dates.
    // booth calls it in the sysop's view only, so a public page does not show the file name.
    void facts_file_only(const Booth& booth) {
        out_.markup("<ul class=\"facts\">");
        if (booth.pending) fact("pending", "Awaiting approval");
        fact({}, "File " + booth.file);
        out_.markup("</ul>\n");
    }

    // percent serves twice, as the printed share and as the bar's width: 40 prints 40% and fills
    // 40% of the track. With bar false it is not used, but both cells are still written, so the
    // row keeps its four columns.
    void count_row(std::string_view cp437, std::int64_t votes, int percent, bool bar) {
        out_.markup("<tr><td>").text(cp437).markup("</td><td class=\"n\">").number(votes);
        out_.markup("</td><td class=\"n\">");
        if (bar) {
            out_.number(percent).markup("%</td><td><div class=\"track\"><div class=\"bar\" ");
            out_.markup("style=\"width: ").number(percent).markup("%\"></div></div>");
        } else {
            out_.markup("</td><td>");
        }
        out_.markup("</td></tr>\n");
    }

    void counts(const Booth& booth) {
        // Three columns have set widths and the last takes what is left, for the bars. The layout
        // is fixed, so a long choice text wraps instead of moving the columns.
        out_.markup("<table>\n<colgroup><col class=\"choice\"><col class=\"count\">"
                    "<col class=\"share\"><col></colgroup>\n<thead><tr><th>Choice</th>"
                    "<th class=\"n\">Votes</th><th class=\"n\">Share</th><th></th></tr></thead>\n"
                    "<tbody>\n");
        for (const Choice& choice : booth.choices)
            count_row(choice.text, choice.votes, choice.percent, true);
        // These votes have no share of their own but are part of the total, which counts every
        // vote record.
        if (booth.other != 0) count_row("(votes for no choice)", booth.other, 0, false);
        out_.markup("</tbody>\n<tfoot><tr><th>Total</th><td class=\"n\">").number(booth.total);
        out_.markup("</td><td></td><td></td></tr>");
        // Several choices a caller: the shares are of the voters.
        if (booth.picks > 1) {
            // If 3 voters pick 2 choices each, the total is 6 and this row says 3. A choice that
            // all of them picked has 100%, and the shares together make 200%.
            out_.markup("\n<tr><th>Voters</th><td class=\"n\">").number(booth.voter_count);
            out_.markup("</td><td></td><td></td></tr>");
        }
        out_.markup("</tfoot>\n</table>\n");
    }

    void choice_list(const Booth& booth) {
        // The ordered list numbers itself from 1, as the other formats number the choices, so
        // their order must be kept.
        out_.markup("<ol class=\"choices\">\n");
        for (const Choice& choice : booth.choices)
            out_.markup("<li>").text(choice.text).markup("</li>\n");
        out_.markup("</ol>\n");
    }

    void voters(const Booth& booth) {
        out_.markup("<h3>Voters</h3>\n<table>\n<colgroup><col class=\"choice\"><col "
                    "class=\"count\"><col></colgroup>\n<thead><tr><th>Voter</th>"
                    "<th class=\"n\">Choice</th><th></th></tr></thead>\n<tbody>\n");
        // Each row is written as its record is handed over, so no list of names is built here. The
        // number is the record's own and need not name a choice of this booth.
        booth.voters.each([&](const Voter& voter) {
            out_.markup("<tr><td>").text(voter.name).markup("</td><td class=\"n\">");
            out_.number(voter.choice).markup("</td><td></td></tr>\n");
        });
        out_.markup("</tbody>\n</table>\n");
    }

    const View& view_;
    HtmlOut out_;
    const bool pending_style_;
};

} // namespace

std::unique_ptr<Writer> html_writer(const View& view, Sink& sink) {
    return std::make_unique<HtmlWriter>(view, sink);
}

} // namespace report
