// The report as CSV (RFC 4180): a header, then one row per choice, UTF-8,
// CR LF line ends, a field quoted when it holds a comma, a quote or a line
// end. A booth without choices, or unreadable, has one row with the choice
// columns empty; votes for no choice get a row of their own. Counts left
// out (hidden, or not read) leave their columns empty and "note" says why;
// "view" is "public" or "all" on every row. A report that holds a booth
// whose callers pick several choices has two more columns, after the
// optional "voters" so every older column keeps its place: "picks", how
// many choices each caller may pick (1, or more where each percent is of
// the voters), and "voter_count", for such a booth the callers who voted.
// The sysop's view of a board with a booth awaiting approval has one more
// column after those: "pending", "yes" for such a booth.
#include "app/report/writers.h"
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

class CsvWriter : public Writer {
  public:
    // A board without such a booth keeps the columns its spreadsheets know.
    CsvWriter(const View& view, Sink& sink)
        : view_(view), sink_(sink), picks_columns_(any_several_picks(view)),
          pending_column_(any_pending(view)) {}

    void begin() override {
        std::string row;
        for (const std::string_view name :
             {"booth", "subject", "file", "readable", "question", "author", "anonymous", "created",
              "closed", "closes", "results", "options", "choice", "text", "votes", "percent",
              "total", "note", "view"})
            add_field(row, name);
        if (view_.voters) add_field(row, "voters");
        if (picks_columns_) {
            add_field(row, "picks");
            add_field(row, "voter_count");
        }
        if (pending_column_) add_field(row, "pending");
        line(row);
    }

    void booth(const Booth& booth) override {
        const std::string shared = booth_columns(booth);
        const bool counts = booth.counted;
        const std::string picks = booth.readable ? std::to_string(booth.picks) : "";
        const std::string voter_count =
            counts && booth.picks > 1 ? std::to_string(booth.voter_count) : "";
        const auto row = [&](std::string_view number, std::string_view text, std::string_view votes,
                             std::string_view percent, std::int64_t k) {
            std::string out = shared;
            add_field(out, number);
            add_text(out, text);
            add_field(out, counts ? votes : "");
            add_field(out, counts ? percent : "");
            add_field(out, counts ? std::to_string(booth.total) : "");
            add_field(out, note(booth));
            add_field(out, view_.all ? "all" : "public");
            if (view_.voters) {
                sink_.put(out);
                sink_.put(",");
                if (counts) put_voters_of(booth, k);
                out.clear();
            }
            if (picks_columns_) {
                out += ',';
                out += picks;
                out += ',';
                out += voter_count;
            }
            if (pending_column_) {
                out += ',';
                out += yes_no(booth.pending);
            }
            line(out);
        };
        for (std::size_t k = 1; k <= booth.choices.size(); ++k) {
            const Choice& choice = booth.choices[k - 1];
            row(std::to_string(k), choice.text, std::to_string(choice.votes),
                std::to_string(choice.percent), static_cast<std::int64_t>(k));
        }
        if (counts && booth.other != 0) row("", "", std::to_string(booth.other), "", 0);
        if (booth.choices.empty() && (!counts || booth.other == 0)) row("", "", "", "", 0);
    }

    void end(int, int) override {}

  private:
    void line(const std::string& row) {
        sink_.put(row);
        sink_.put(crlf);
    }

    static std::string note(const Booth& booth) {
        if (!booth.error.empty()) return "incomplete: " + booth.error;
        if (!booth.hidden.empty()) return "results " + booth.hidden;
        return {};
    }

    // The columns every row of a booth shares, up to and including "options".
    std::string booth_columns(const Booth& booth) const {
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
        add_text(row, booth.anonymous && !view_.all ? "Anonymous" : booth.author);
        add_field(row, yes_no(booth.anonymous));
        add_text(row, booth.created);
        add_field(row, yes_no(booth.closed));
        add_text(row, booth.closes);
        add_field(row, booth.results ? booths::visibility_name(*booth.results) : "");
        add_field(row, options_name(booth.options));
        return row;
    }

    // The voters of choice number k (0: those whose vote names no choice),
    // one a line in one quoted field. Written as read, one pass over the
    // booth's votes copy per choice, so no list of names is ever held.
    void put_voters_of(const Booth& booth, std::int64_t k) {
        const auto count = static_cast<std::int64_t>(booth.choices.size());
        bool first = true;
        booth.voters.each([&](const Voter& voter) {
            const bool none = voter.choice < 1 || voter.choice > count;
            if (k == 0 ? !none : voter.choice != k) return;
            std::string name = first ? "\"" : "\r\n";
            first = false;
            for (const char c : host::cp437_to_utf8(voter.name)) {
                if (c == '"') name += '"';
                name += c;
            }
            sink_.put(name);
        });
        if (!first) sink_.put("\"");
    }

    const View& view_;
    Sink& sink_;
    const bool picks_columns_;
    const bool pending_column_;
};

} // namespace

std::unique_ptr<Writer> csv_writer(const View& view, Sink& sink) {
    return std::make_unique<CsvWriter>(view, sink);
}

} // namespace report
