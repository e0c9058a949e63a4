#pragma once
// The booth files: the index "booths.dat", one definition file and one votes
// file per booth, the error log, and the rewrites through "vtd.tmp" and
// "booths.bak". Every call opens, uses and closes its files; all names are
// relative to the working directory, shared by every node. Files are written
// with CR LF line ends and read back with CR LF or LF alone.
//
// The screens print the messages: a failing call returns the error-log code
// that applies, and the screen passes it to log_error and prints
// screen_text(code) in screen_colour(code).
//
// What the layer's own parts share with it lies below it: who acts
// (app/booths/caller.h), the codes and the log (app/booths/codes.h), the
// records and scans they pass (app/booths/types.h), the fault seam
// (app/booths/io.h).
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/booths/caller.h"
#include "app/booths/codes.h"
#include "app/booths/io.h"
#include "app/booths/types.h"

namespace booths {

// ---- Who acts --------------------------------------------------------------

// A caller whose name is stored as the files keep it (no control bytes, 80 at most).
Caller caller_named(std::string_view name, BoothDate date, bool (*gone)() = nullptr);

// ---- Names -----------------------------------------------------------------

// The votes file of a definition file: up to and including the first "."
// among the first nine characters, then "vtd". Empty when there is no ".".
std::string votes_name(std::string_view definition);

// The files of a booth besides its definition file, by the extension that
// replaces "dat"; the first is the votes file, then the options file and its
// work file (app/booths/options.h), then the mark of a booth awaiting approval
// (app/screens/moderation.h). Deletion removes them all.
inline constexpr std::array<std::string_view, 4> companion_extensions = {"vtd", "opt", "otp",
                                                                         "pnd"};
std::string companion_name(std::string_view definition, std::string_view extension);

// The base of a new booth's definition file: the subject's first eight
// characters, a space becoming "b" and every other byte that is not a letter
// or a digit becoming "a".
std::string definition_base(std::string_view subject);

// ---- The index -------------------------------------------------------------

// All records in file order; a trailing record without its second line is
// not counted, nor a record whose definition file is gone (left by a node
// that died mid-deletion). nullopt: the index is missing or cannot be read.
std::optional<std::vector<IndexRecord>> read_index();
// The index read record by record, for a reader that goes only as far as
// it needs (the listing page by page, the selection up to its number) and
// looks up only the booths it shows (booth_stands).
class IndexCursor {
  public:
    IndexCursor(); // opens "booths.dat"
    ~IndexCursor();
    IndexCursor(const IndexCursor&) = delete;
    IndexCursor& operator=(const IndexCursor&) = delete;
    // false: the index could not be opened (errno ENOENT: it is missing).
    bool opened() const;
    // The next record, as read_index_records cuts it; nullopt at the end of
    // the index or when a read fails (then failed()).
    std::optional<IndexRecord> next();
    bool failed() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};
// Whether read_index keeps the record: its definition file stands, or its
// name is no plain definition file (kept for the screens to refuse).
bool booth_stands(const IndexRecord& record);

// Appends the record "subject, filename": append_index (433) on failure.
Code append_index_record(std::string_view subject, std::string_view filename);

// ---- Definition files ------------------------------------------------------

struct NewBooth {
    std::string_view subject;
    std::string_view question;
    std::span<const std::string_view> answers; // empty ones are skipped; at most 20 used
    bool add_answer = false;                   // forced off with 20 choices
    bool anonymous = false;
    std::string_view options = {}; // the options file's bytes; empty: the booth has none
    // Run with the booth's name under the index lock just before the booth
    // stands, for a companion that must be there first; false fails the
    // creation (create_definition). nullptr: none.
    bool (*before_standing)(std::string_view filename) = nullptr;
};

struct Created {
    Code code = Code::none;
    std::string filename; // the new file; on 408 the name that failed
};

// Names the definition file by the naming rule and creates it exclusively,
// so no existing file is ever overwritten, writing the caller's date and
// name as author. A name held by another node, by a stray companion
// file or by a record of listed moves down the rule; when every base down to
// one character is taken, or the file cannot be written and flushed, the
// code is create_definition (408) and no file is left behind. The index
// record is appended separately.
Created create_definition(const Caller& caller, const NewBooth& booth,
                          std::span<const IndexRecord> listed = {});

// A whole booth, under the index lock: named as create_definition does, its
// definition written to the work file "booth.tmp" and flushed, its options
// file (when it has one) put in place, its record appended, then the work
// file renamed to its name; write_options (1310) when the options file
// cannot be written. append_index (433): the
// index cannot be locked, read or appended to; create_definition (408): no
// name is free or the definition cannot be written or put in place (then
// its record stays, shown by no reader, until the next deletion). A failure
// leaves no definition file behind; a stale "booth.tmp" is removed and
// logged (removed_booth_work).
Created create_booth_files(const Caller& caller, const NewBooth& booth);

// nullopt: the file cannot be read, or the name is not a valid definition
// name (the screen logs 651, 884 or 1039). Damaged lines are cut to their
// limits; missing lines read as empty.
std::optional<Definition> read_definition(std::string_view filename);

// Appends a caller's choice and sets number to the choice's number:
// append_choice (848) on failure, also when the definition file no longer
// exists, lacks its five header lines or already holds 20 choices.
Code append_choice(const Caller& caller, std::string_view filename, std::string_view text,
                   int* number = nullptr);

// ---- Votes files -------------------------------------------------------------

VotesScan has_voted(const Caller& caller, std::string_view vtd);

// Appends the caller's vote for choice ansnum (1-20), creating the votes
// file: append_vote (791) on failure, also when the booth's definition file
// has gone. A record of the caller appended since the scan (the caller on
// another node) is changed instead, so the caller never gets two.
Code append_vote(const Caller& caller, std::string_view vtd, int ansnum,
                 const VotesScan& scan = {});

Tally tally_votes(std::string_view vtd);

// Whole percentage of votes in total, halves upwards; 0 when total is 0.
int percentage(std::int64_t votes, std::int64_t total);

// Rewrites the votes file through "vtd.tmp" with the caller's records
// changed to ansnum, or dropped when ansnum is nullopt, every other record
// kept in order, votes appended meanwhile included. A change for a caller
// without a record appends one, so the vote is never lost. A stale
// "vtd.tmp" is removed and logged (removed_votes_work). rename_votes (1169):
// no votes file, or the work file cannot be made; read_votes_work (1181),
// write_votes (1192): the rewrite failed and the votes file is unchanged.
Code rewrite_voter_records(const Caller& caller, std::string_view vtd, std::optional<int> ansnum);
// A change of vote: in place when the scan found the caller's one record
// and the new number takes as many digits (app/booths/change_in_place.h), else the
// rewrite.
Code change_vote_file(const Caller& caller, std::string_view vtd, int ansnum,
                      const VotesScan& scan = {});

// ---- Deletion ----------------------------------------------------------------

struct Deleted {
    Code code = Code::none;
    bool had_votes = true; // false: there was no votes file ("Booth had no votes.")
    std::string file;      // the file the log line names, when not the definition file
};

// Under the index lock: removes the definition file, then its companions,
// then drops every index record naming it through "booths.bak" (removing the
// index when no record is left), together with the records of earlier
// deletions cut short (their companions removed first). Booths other nodes
// add meanwhile are kept; on a failure after the definition file went, the
// record stays as a ghost that no reader shows and the next deletion drops.
// Codes: remove_index (1090) or rename_index (1103) when the index cannot
// be locked (nothing changed; 1090 when the booth is its only record) and
// when it cannot be removed or its work file made; read_index_backup (1112:
// the locked index cannot be read), remove_definition (1070: a file of the
// booth stands but cannot be locked or removed; nothing changed, unless
// the definition file went and a companion stayed, which `file` names),
// write_index (1122). When the work file itself cannot be
// removed, the code is remove_index_backup (1147), or, after another
// failure, 1147 is logged here as well.
Deleted delete_booth_files(const Caller& caller, std::string_view filename);

} // namespace booths
