#pragma once
// The sysop's report: every booth of a directory with its counts, read while
// nodes keep voting, printed as text, CSV, JSON or one HTML page. It needs no
// caller and no configuration file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/boothmeta.h"

namespace report {

// The booth's options file, beside its definition file.
enum class Options { none, valid, damaged };

struct Choice {
    std::string text;
    std::int64_t votes = 0;
    int percent = 0;
};

struct Voter {
    std::string name;
    std::int64_t choice = 0; // as stored: may name no choice of the booth
};

// Texts are code page 437 bytes without control characters.
struct Booth {
    int number = 0; // as the callers' listing numbers it, from 1
    std::string subject;
    std::string file;      // definition file, as the index names it
    bool readable = false; // false: the definition file is damaged, a link or not a plain name
    std::string question;
    std::string author; // "Anonymous" for an anonymous booth unless voters were asked for
    bool anonymous = false;
    std::string created;
    Options options = Options::none;
    bool closed = false; // by hand, or past the end of its closing day
    std::string closes;  // M/D/YYYY, or empty without a closing day
    // Who may see the results; without valid options the door's own
    // configuration says.
    std::optional<booths::Visibility> results;
    std::vector<Choice> choices;
    std::int64_t other = 0; // votes whose number is none of the choices
    std::int64_t total = 0;
    std::vector<Voter> voters; // in the votes file's order; only when asked for
};

struct Gathered {
    bool ok = false; // false: the index exists but cannot be read
    std::vector<Booth> booths;
};

// Reads the booths of the working directory, each file under the nodes'
// lock for the one read it takes; today decides which closing days are past.
Gathered gather(bool with_voters, const booths::Day& today);

std::string to_text(const std::vector<Booth>& booths, bool with_voters, bool utf8);
std::string to_csv(const std::vector<Booth>& booths, bool with_voters);
std::string to_json(const std::vector<Booth>& booths, bool with_voters);
std::string to_html(const std::vector<Booth>& booths, bool with_voters);

// Shared by the formats: "none", "valid" or "damaged".
std::string_view options_name(Options options);

// A booth's details as the text and HTML reports list them, each a label and
// its code page 437 value: author, creation date, status and, where known,
// who may see the results.
struct Term {
    std::string_view label;
    std::string value;
};
std::vector<Term> detail_terms(const Booth& booth, bool with_voters);

// `pollwick report [--format text|csv|json|html] [--voters] [DIR]`; args
// are the words after "report". 0; 1 when DIR or its index cannot be read
// or the report cannot be written; 2 on a bad command line.
int run(int argc, char** argv);

} // namespace report
