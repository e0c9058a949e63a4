// The report for a terminal: one block per booth.
#include <cinttypes>
#include <cstdio>

#include "app/report.h"
#include "host/cp437.h"

namespace report {

namespace {

// Lays the booths out as lines in one string that TextOut collects. to_text writes a heading for
// each booth, then for a readable one its details, counts and, on request, voters. The utf8 flag
// matters only in text, which converts booth bytes or passes them on unchanged; plain is for
// labels and punctuation, which need no conversion.
class TextOut {
  public:
    explicit TextOut(bool utf8) : utf8_(utf8) {}

    // Booth text: code page 437 bytes, as glyphs when the terminal is UTF-8.
    TextOut& text(std::string_view cp437) {
        out_ += utf8_ ? host::cp437_to_utf8(cp437) : std::string(cp437);
        return *this;
    }
    TextOut& plain(std::string_view ascii) {
        out_ += ascii;
        return *this;
    }
    // A count line: percent (negative: none), count, then the label.
    TextOut& count(int percent, std::int64_t votes) {
        // Large enough for the widest values: a ten-digit percent and a twenty-character count
        // make 37 characters and the terminating zero.
        char line[48];
        if (percent >= 0) {
            std::snprintf(line, sizeof line, "  %5d%%  %6" PRId64 "  ", percent, votes);
        } else {
            // Ten spaces stand in for the percent part, 2 + 5 + 1 + 2 columns wide, so the counts
            // line up with those above.
            std::snprintf(line, sizeof line, "          %6" PRId64 "  ", votes);
        }
        out_ += line;
        return *this;
    }
    std::string take() { return std::move(out_); }

  private:
    bool utf8_;
    std::string out_;
};

void field(TextOut& out, std::string_view label, std::string_view cp437) {
    // Pads so that values start in one column: "File" gets five spaces, "Question" one. A label
    // may have at most 9 characters; beyond that the unsigned subtraction wraps to a huge length.
    out.plain("  ").plain(label).plain(":").plain(std::string(9 - label.size(), ' '));
    out.text(cp437).plain("\n");
}

void header(TextOut& out, const Booth& booth) {
    out.plain("Booth ").plain(std::to_string(booth.number)).plain(": ");
    out.text(booth.subject).plain("\n");
    field(out, "File", booth.file);
}

void details(TextOut& out, const Booth& booth, bool with_voters) {
    field(out, "Question", booth.question);
    for (const Term& term : detail_terms(booth, with_voters)) field(out, term.label, term.value);
}

void counts(TextOut& out, const Booth& booth) {
    for (const Choice& choice : booth.choices)
        out.count(choice.percent, choice.votes).text(choice.text).plain("\n");
    if (booth.other != 0) out.count(-1, booth.other).plain("for no choice\n");
    out.count(-1, booth.total).plain(booth.total == 1 ? "vote in all\n" : "votes in all\n");
}

void voters(TextOut& out, const Booth& booth) {
    out.plain("  Voters:\n");
    if (booth.voters.empty()) out.plain("    none\n");
    for (const Voter& voter : booth.voters) {
        char number[32];
        std::snprintf(number, sizeof number, "    %3" PRId64 "  ", voter.choice);
        out.plain(number).text(voter.name).plain("\n");
    }
}

} // namespace

std::string to_text(const std::vector<Booth>& booths, bool with_voters, bool utf8) {
    TextOut out(utf8);
    if (booths.empty()) out.plain("No booths.\n");
    for (const Booth& booth : booths) {
        // The separating blank line depends on the booth's number, not its place in the list:
        // number 1 has none before it.
        if (booth.number > 1) out.plain("\n");
        header(out, booth);
        if (!booth.readable) {
            out.plain("  Its definition file cannot be read.\n");
            continue;
        }
        details(out, booth, with_voters);
        counts(out, booth);
        if (with_voters) voters(out, booth);
    }
    return out.take();
}

} // namespace report
