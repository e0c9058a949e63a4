// The report for a terminal: a header, then one block per booth.
#include <cinttypes>
#include <cstdio>

#include "app/report/writers.h"
#include "host/cp437.h"

namespace report {

namespace {

// Turns gathered booths into indented lines for a terminal, passing each piece to the sink at once
// and keeping nothing between booths. The caller runs begin once, booth for each booth in listing
// order, then end with the totals. Two helpers carry the output: text converts code page 437
// bytes, plain passes ASCII through, and both return the writer so that pieces chain in print
// order. Write failures stay in the sink, and end does not flush, so the caller must flush or take
// what is left.
class TextWriter : public Writer {
  public:
    TextWriter(const View& view, Sink& sink, bool utf8) : view_(view), sink_(sink), utf8_(utf8) {}

    void begin() override {
        plain("Booths");
        if (!view_.title.empty()) plain(" of ").text(view_.title);
        plain(", as of ").plain(view_.as_of).plain("\n");
        plain(view_.all ? "Sysop's view: everything, hidden results and anonymous authors "
                          "included. Not for callers.\n"
                        : "Public view: what any caller may see.\n");
        plain(default_results_note(view_)).plain("\n");
    }

    void booth(const Booth& booth) override {
        plain("\nBooth ").plain(std::to_string(booth.number)).plain(": ");
        text(booth.subject).plain("\n");
        if (view_.all) field("File", booth.file);
        if (booth.readable) details(booth);
        // A readable booth gets this note on the status line in details, which is skipped here.
        if (!booth.readable && booth.pending) field("Status", "awaiting approval");
        if (!booth.error.empty()) plain("  Incomplete: ").plain(booth.error).plain(".\n");
        if (!booth.readable) return;
        // A readable booth can still lack counts, because its results are hidden or its votes
        // could not be read; its choices are then listed without numbers.
        if (booth.counted) {
            counts(booth);
        } else {
            for (const Choice& choice : booth.choices) uncounted().text(choice.text).plain("\n");
        }
        if (view_.voters && booth.counted) voters(booth);
    }

    void end(int booths, int incomplete) override {
        if (booths == 0) plain("\nNo booths.\n");
        if (incomplete > 0) {
            plain("\nIncomplete: ").plain(std::to_string(incomplete)).plain(" of ");
            plain(std::to_string(booths)).plain(" booths could not be read whole.\n");
        }
    }

  private:
    // Booth text: code page 437 bytes, as glyphs when the terminal is UTF-8.
    TextWriter& text(std::string_view cp437) {
        sink_.put(utf8_ ? host::cp437_to_utf8(cp437) : host::cp437_without_c1(cp437));
        return *this;
    }
    TextWriter& plain(std::string_view ascii) {
        sink_.put(ascii);
        return *this;
    }
    // A count line: percent (negative: none), count, then the label.
    TextWriter& count(int percent, std::int64_t votes) {
        // The widest 64-bit count takes 20 characters, so either layout fits with room to spare.
        char line[48];
        if (percent >= 0) {
            std::snprintf(line, sizeof line, "  %5d%%  %6" PRId64 "  ", percent, votes);
        } else {
            // Ten spaces stand in for the percent column, so both layouts put the label at column
            // 18, as does the blank from uncounted.
            std::snprintf(line, sizeof line, "          %6" PRId64 "  ", votes);
        }
        return plain(line);
    }
    TextWriter& uncounted() { return plain("                  "); }

    void field(std::string_view label, std::string_view cp437) {
        // Values line up at column 12: "File" is padded with five spaces, "Question" with one. A
        // label over nine characters would wrap the unsigned subtraction and make the string
        // constructor throw.
        plain("  ").plain(label).plain(":").plain(std::string(9 - label.size(), ' '));
        text(cp437).plain("\n");
    }

    std::string results_line(const Booth& booth) const {
        if (!booth.hidden.empty()) return booth.hidden;
        // Reached in the sysop's view, where hidden stays empty even when damaged options leave
        // results unset.
        if (!booth.results) return "shown to the author only until the options are repaired";
        return "shown to " + std::string(visibility_words(*booth.results));
    }

    void details(const Booth& booth) {
        field("Question", booth.question);
        field("Author", author_shown(booth, view_));
        field("Created", booth.created);
        std::string status = status_text(booth);
        if (booth.pending) status += ", awaiting approval";
        if (booth.options == Options::damaged) status += " (options file damaged)";
        field("Status", status);
        field("Results", results_line(booth));
        if (booth.picks > 1)
            field("Picks", "up to " + std::to_string(booth.picks) +
                               " choices per caller; shares are of the voters");
    }

    void counts(const Booth& booth) {
        for (const Choice& choice : booth.choices)
            count(choice.percent, choice.votes).text(choice.text).plain("\n");
        if (booth.other != 0) count(-1, booth.other).plain("for no choice\n");
        count(-1, booth.total).plain(booth.total == 1 ? "vote in all\n" : "votes in all\n");
        // With several picks the percentages may add up to more than 100: two voters who both pick
        // the same two choices give 100% twice, four votes and two voters.
        if (booth.picks > 1)
            count(-1, booth.voter_count).plain(booth.voter_count == 1 ? "voter\n" : "voters\n");
    }

    void voters(const Booth& booth) {
        plain("  Voters:\n");
        bool any = false;
        // Names are printed as the copy is read, so a long list is never held here. A booth
        // without a votes file has no copy, visits nobody and prints "none".
        booth.voters.each([&](const Voter& voter) {
            char number[32];
            std::snprintf(number, sizeof number, "    %3" PRId64 "  ", voter.choice);
            plain(number).text(voter.name).plain("\n");
            any = true;
        });
        if (!any) plain("    none\n");
    }

    // Held by reference, like the sink: both must outlive the writer.
    const View& view_;
    Sink& sink_;
    bool utf8_;
};

} // namespace

std::unique_ptr<Writer> text_writer(const View& view, Sink& sink, bool utf8) {
    return std::make_unique<TextWriter>(view, sink, utf8);
}

} // namespace report
