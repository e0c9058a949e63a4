#pragma once
// With MARK_UNVOTED, each caller's record of the booths they have voted on,
// so the listing can mark the others by reading one small file instead of
// every booth's votes file. It is a hint: the votes files stay the truth,
// every vote and withdraw keeps the record, and voted_yet's scan mends what
// it finds wrong.
//
// The record is "voted/<16 hex digits>" in the booth directory, named by a
// hash of the caller's name as the booth files store it (so no name ever
// makes a path), and holds that name, so two names of one hash never share
// a record:
//
//   POLLWICK VOTED 1
//   <the caller's name>
//   <inode, 16 hex> <stamp, 16 hex> <definition file>     one line a booth,
//   ...                                                   by inode and stamp
//   END <count> <check, 16 hex>
//   +<inode> <stamp> <definition file> <check, 16 hex>    a booth added, or
//   -<inode> <stamp> <definition file> <check, 16 hex>    taken out, since
//
// A booth is known by its definition file's inode and birth time (its change
// time where the file system keeps no birth time), so a booth deleted and
// created again under its name is another booth, and deletion writes
// nothing here. A record that is torn, damaged or another name's reads as
// empty and is written anew by the next change.
//
// Every change is made under the record's own lock: one line appended after
// it (a torn last line is passed over, and cut by the next writer), or, once
// that tail is long, the record written whole to "<name>.tmp" and renamed
// into place. Writers order it so that a crash or a lost write only ever
// leaves a booth marked unvoted that the caller did vote on: an addition
// follows the vote's own sync and is not synced itself; a removal is on
// disk before the withdraw that it precedes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/booths/files.h"

namespace voter_record {

// On with MARK_UNVOTED; off, nothing here reads or writes a file.
void keep(bool on);
bool kept();

// A booth as the record knows it.
struct BoothId {
    std::uint64_t inode = 0;
    std::uint64_t stamp = 0; // birth time in ns; top bit set: change time instead
    auto operator<=>(const BoothId&) const = default;
};
// The identity of the definition file that stands at the name now; stands,
// when given, tells whether anything stands there (one look serves both).
std::optional<BoothId> identify(std::string_view definition, bool* stands = nullptr);

// "voted/" and the hash of the stored name.
std::string record_name(std::string_view voter);

struct Entry {
    BoothId id;
    std::string definition;
    bool operator==(const Entry&) const = default;
};
// The record's entries in order, its tail applied; nullopt: torn, damaged
// or another name's.
std::optional<std::vector<Entry>> parse(std::string_view bytes, std::string_view voter);
// The record written whole, without a tail.
std::string text_of(std::string_view voter, const std::vector<Entry>& entries);

// Whether the caller's record holds the booth: what the listing asks for
// each booth it shows. The record is read once a listing at most: the
// session keeps the last one read, and reads it again only when the file
// has changed since (one stat, in refresh).
void refresh(const booths::Caller& caller);
bool has_voted_on(const booths::Caller& caller, const BoothId& booth);

// The writers' hooks; each takes the booth's votes file and never fails
// the caller's operation. voted: after a vote has reached the disk.
// withdrawing: before the caller's records leave the votes file, on disk
// before it returns. scanned: voted_yet's finding, mended into the record
// when it differs (collected, then written with the next write or flush).
void voted(const booths::Caller& caller, std::string_view vtd);
void withdrawing(const booths::Caller& caller, std::string_view vtd);
void scanned(const booths::Caller& caller, std::string_view vtd, booths::Voted voted);
// Writes the mends collected so far.
void flush(const booths::Caller& caller);

// An import: every voter of a booth that now stands with its votes.
void imported(std::string_view definition, const std::vector<std::string>& voters, BoothDate date);

} // namespace voter_record
