#pragma once
// The sysop's report: every booth of a directory, read while nodes keep
// voting, printed as text, CSV, JSON or one HTML page. By default it shows
// only what any caller may see; the sysop's view shows everything.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/booths/options.h"
#include "host/fd.h"

namespace report {

// What the report is asked for.
struct View {
    bool all = false;    // the sysop's view: hidden results and real authors included
    bool voters = false; // who voted for what; only in the sysop's view
    // Who sees the results of a booth without an options file, and whether
    // that comes from a configuration file or is assumed.
    booths::Visibility default_results = booths::Visibility::always;
    bool default_from_config = false;
    // false: the configuration turns booth options off, so the door reads
    // no options file and every booth is open with results for everyone.
    bool options_on = true;
    // With options off, whether a booth's picks are still read from its
    // options file (MULTI_ANSWER), as the door reads them.
    bool multi_answer = true;
    // Whether a booth awaiting approval is hidden from callers (MODERATE).
    bool moderate = true;
    std::string title; // the BBS's name, code page 437; empty: none known
    std::string as_of; // "YYYY-MM-DD HH:MM", when the booths were read
    booths::Day today; // decides which closing days are past
};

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

// A booth's voters, from a private copy of its votes file taken under the
// nodes' lock, so the list matches the counts and no node waits while it
// is written out. A copy, not the names in memory: votes files grow large.
class Voters {
  public:
    Voters() = default;
    explicit Voters(host::Fd copy) : copy_(std::move(copy)) {}
    bool present() const { return static_cast<bool>(copy_); }
    // Each voter in the votes file's order; false when the copy cannot be read.
    bool each(const std::function<void(const Voter&)>& visit) const;

  private:
    host::Fd copy_;
};

// Texts are code page 437 bytes without control characters.
struct Booth {
    int number = 0; // as the callers' listing numbers it, from 1
    std::string subject;
    std::string file;      // definition file, as the index names it
    bool readable = false; // false: the definition file cannot be read or is not a plain name
    // In the sysop's view: awaiting approval (MODERATE), listed to no caller.
    bool pending = false;
    std::string question;
    std::string author; // the real one; anonymous says whether callers see it
    bool anonymous = false;
    bool add_choice = false; // callers may add a choice of their own
    std::string created;
    Options options = Options::none;
    bool closed = false; // by hand, or past the end of its closing day
    std::string closes;  // M/D/YYYY, or empty without a closing day
    // Who may see the results: the options file's, or the default for a
    // booth without one; nullopt when the options file is damaged.
    std::optional<booths::Visibility> results;
    // How many choices each caller may pick: 1, or more for a booth of
    // several answers, whose shares are of the voters, not of the votes.
    int picks = 1;
    // In the public view, why the results are left out; empty: shown.
    std::string hidden;
    // Why the definition or the votes could not be read; empty: they were.
    std::string error;
    bool counted = false; // the votes were read: the counts below hold
    std::vector<Choice> choices;
    std::int64_t other = 0;       // votes whose number is none of the choices (or, with
                                  // picks, a repeat or one past the caller's picks)
    std::int64_t total = 0;       // every vote record
    std::int64_t voter_count = 0; // with picks: the callers who voted, each once
    Voters voters;                // only when asked for
};

// Whether any booth in the index lets its callers pick several choices, as
// the gather would read its options; a light pass over the options files.
bool any_several_picks(const View& view);
// Whether the sysop's view holds a booth awaiting approval; a light pass
// over the index, false at once in the public view.
bool any_pending(const View& view);

// Reads the index, then each booth in turn, handing it to take before the
// next is read, each file under the nodes' lock for the one read it takes.
// false: the index exists but cannot be read (errno says why).
bool gather_each(const View& view, const std::function<void(Booth&)>& take);

struct Gathered {
    bool ok = false; // false: the index exists but cannot be read
    std::vector<Booth> booths;
};
Gathered gather(const View& view);

// Whether every booth was read whole: the report is complete.
inline bool complete(const Booth& booth) {
    return booth.error.empty();
}

// Where a report goes: written in blocks as it grows; false once a write failed.
class Sink {
  public:
    explicit Sink(int fd) : fd_(fd) {}
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    void put(std::string_view bytes);
    bool flush();
    bool ok() const { return ok_; }
    int error() const { return error_; } // errno of the write that failed
    // For a report kept in memory (fd -1): what was put so far.
    std::string take() { return std::move(buffer_); }

  private:
    int fd_;
    bool ok_ = true;
    int error_ = 0;
    std::string buffer_;
};

// One format: the header, each booth as it is read, the end.
class Writer {
  public:
    virtual ~Writer() = default;
    virtual void begin() = 0;
    virtual void booth(const Booth& booth) = 0;
    // incomplete: how many booths could not be read whole.
    virtual void end(int booths, int incomplete) = 0;
};

enum class Format { text, csv, json, html };
// utf8: text for a UTF-8 terminal; other formats are always UTF-8.
std::unique_ptr<Writer> make_writer(Format format, const View& view, Sink& sink, bool utf8);

// The whole report of booths in memory, for tests and the admin commands.
std::string render(Format format, const View& view, const std::vector<Booth>& booths,
                   bool utf8 = true);

// Shared by the formats: "none", "valid" or "damaged".
std::string_view options_name(Options options);
// Who sees the results, in words: "everyone", "the author only", ...
std::string_view visibility_words(booths::Visibility visibility);
// "open", "closed", "open, closes 12/31/2099", ...
std::string status_text(const Booth& booth);
// The author as the view shows it: "Anonymous", or with the sysop's view
// the real name marked "(anonymous)".
std::string author_shown(const Booth& booth, const View& view);
// The sentence on booths without an options file, for the headers.
std::string default_results_note(const View& view);
// The configuration a report or an admin command is given (--config).
struct Configuration {
    std::string bbs_name; // line 3
    std::string sysop;    // line 4
    booths::Visibility results = booths::Visibility::always;
    bool options_on = false;
    bool multi_answer = false; // MULTI_ANSWER
    bool moderate = false;     // MODERATE
};
// nullopt, with the reason in problem, when it cannot be read or is unsound.
std::optional<Configuration> read_configuration(const std::string& path, std::string& problem);

// Why a booth file could not be read, from errno after the booth layer failed.
std::string read_failure(int error);

// `pollwick report [--all] [--voters] [--format F] [--config FILE] [--title T] [DIR]`;
// args are the words after "report". 0; 1 when DIR or its index cannot be
// read or the report cannot be written; 2 on a bad command line; 3 when the
// report was printed but a booth in it could not be read whole.
int run(int argc, char** argv);

} // namespace report
