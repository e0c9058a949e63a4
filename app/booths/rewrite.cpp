// The two rewrites: a voter's records changed or dropped through "vtd.tmp",
// and the index without a deleted booth through "booths.bak"; and the
// removal of a booth's files.
//
// Each rewrite takes the lock that guards its work file (the lock file
// "vtd.lck" for "vtd.tmp", the index's own lock for "booths.bak"), creates the
// work file exclusively, writes the new content there, flushes it and renames
// it over the file it replaces. The old file stays under its own name until
// that rename, so readers on other nodes always find one of the two, and a
// failure at any step leaves it as it was. Appenders wait for the same lock
// on the file itself, so nothing is appended between the read and the rename.
//
// Only the holder of a work file's guard lock ever creates, writes or renames
// that work file, so one found standing by the holder was left by a node that
// died mid-rewrite: it is removed (and logged) and the rewrite goes on
// (io::create_work).
//
// Invariants, at every instant and whatever node dies where:
// - a definition file that exists is complete: under the index lock it is
//   written whole to "booth.tmp" and flushed, its record appended, and only
//   then renamed into place; a record appended before its definition file
//   stands is a ghost as below;
// - a definition file is removed only under the index lock, after the locks
//   of its companion files are taken and before its companions and its
//   record go; a record whose definition file is missing (a "ghost", left by
//   a node that died in between) is skipped by every reader, and the next
//   rewrite of the index removes its companions and drops it;
// - a booth's votes are in its votes file under its own name, or, during a
//   rewrite, in that file and in a complete copy in the work file, never in
//   neither.
// - what a caller is told succeeded is on disk first, whenever the power
//   goes: an append is synced (fdatasync) before it returns, and the
//   directory after the first append to a file; a work file is synced
//   before its rename and the directory after it; a removal that must last
//   is followed by a sync of the directory before the next step, so a
//   booth never outlives its votes file after a power cut;
// - a new booth's options file is in place (synced) before its record is
//   appended, so no booth ever stands without the options its author chose;
// - an append begins after the last whole record: a NUL tail left by an
//   earlier, unsynced append is cut first (app/booths/io.h);
// - a votes file's bytes up to its last whole line change only in place,
//   a vote number overwritten by one of as many digits under the booth's
//   lock, or by taking back the last record (a vote whose sync failed);
//   any other change writes a new file and renames it over the old. So a
//   scan made earlier is taken up by reading what was appended since, once
//   the file is seen to be the same one with the same last bytes
//   (app/booths/vote_scan.h).
// Locks are taken in one order: the index, then "vtd.lck", then a booth's
// definition file, then its companions; an appender holds one lock only.
// A votes file's writers wait their turn in "vtd.que" just before its lock
// (app/booths/lock_queue.h); nobody holding a votes file's lock waits there, and
// the queue only orders them: the lock itself is what excludes.
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <utility>
#include <vector>

#include "app/booths/change_in_place.h"
#include "app/booths/files.h"
#include "app/booths/records.h"
#include "app/booths/vote_hooks.h"

namespace booths {

namespace {

constexpr std::string_view index_file = "booths.dat";
constexpr std::string_view index_work = "booths.bak";
constexpr std::string_view votes_work = "vtd.tmp";
// One "vtd.tmp" serves every booth, so rewrites in different booths queue here.
constexpr std::string_view votes_work_lock = "vtd.lck";

constexpr std::size_t flush_size = std::size_t{1} << 18;

// Copies the votes with the voter's records changed to ansnum, or dropped
// without one; a change for a voter without a record adds it at the end.
Code copy_votes(const io::Fd& votes, std::string_view vtd, io::WorkFile& work,
                std::string_view voter, std::optional<int> ansnum) {
    const std::string changed =
        ansnum ? std::to_string(*ansnum) + std::string(voter) : std::string();
    io::LineReader reader(votes, vtd);
    std::string out;
    bool found = false;
    while (const auto line = reader.next()) {
        const auto record = io::parse_vote(*line);
        if (!record) continue;
        const bool voters = io::is_record_of(*record, voter);
        found = found || voters;
        if (voters && !ansnum) continue;
        // Other records go back byte for byte: dropping a control byte could
        // turn a record counted for no choice into a vote, or rename a voter.
        out += voters ? std::string_view(changed) : record->text;
        out += io::line_end;
        if (out.size() >= flush_size) {
            if (!work.write(out)) return Code::write_votes;
            out.clear();
        }
    }
    if (reader.failed()) return Code::read_votes_work;
    if (!found && ansnum) {
        out += changed;
        out += io::line_end;
    }
    return work.write(out) ? Code::none : Code::write_votes;
}

} // namespace

Code rewrite_voter_records(const Caller& caller, std::string_view vtd, std::optional<int> ansnum) {
    const Acting as(caller);
    if (!io::valid_votes_name(vtd) ||
        (ansnum && (*ansnum < 1 || *ansnum > static_cast<int>(choices_max)))) {
        return Code::rename_votes;
    }
    if (!ansnum) vote_hooks::withdrawing(caller, vtd); // the listing's hint, gone first
    const io::Fd queue = io::open_locked(votes_work_lock, O_RDWR | O_CREAT);
    const io::Fd votes = queue ? io::open_locked(vtd, O_RDWR) : io::Fd{};
    io::Fd work_fd = votes ? io::create_work(votes_work, Code::removed_votes_work) : io::Fd{};
    if (!work_fd) return Code::rename_votes;
    io::WorkFile work(votes_work, std::move(work_fd));
    if (const Code code = copy_votes(votes, vtd, work, caller.name, ansnum); code != Code::none)
        return code;
    io::run_rewrite_hook();
    return work.replace(vtd) ? Code::none : Code::write_votes;
}

// A change that keeps the record's length is made in place after
// has_voted's scan; any other goes through "vtd.tmp".
Code change_vote_file(const Caller& caller, std::string_view vtd, int ansnum,
                      const VotesScan& scan) {
    const Acting as(caller);
    if (ansnum >= 1 && ansnum <= static_cast<int>(choices_max) &&
        place::change(caller, vtd, ansnum, scan))
        return Code::none;
    return rewrite_voter_records(caller, vtd, ansnum);
}

namespace {

// A booth file locked for its removal, so no append or rewrite of it is
// half done when it goes. Empty when there is no such file; nullopt when it
// stands but cannot be locked (then nothing may be removed).
std::optional<io::Fd> lock_for_removal(std::string_view name) {
    io::Fd fd = io::open_locked(name, O_RDWR);
    if (fd || errno == ENOENT) return fd;
    // A link or a device at the name holds no booth data; the name goes.
    if ((errno == ELOOP || errno == EINVAL) && io::exists(name)) return io::Fd{};
    return std::nullopt;
}

struct Companions {
    std::vector<io::Fd> locks;
    bool ok = true;
    bool had_votes = false;
};

Companions lock_companions(std::string_view definition) {
    Companions held;
    for (const std::string_view extension : companion_extensions) {
        const std::string name = companion_name(definition, extension);
        std::optional<io::Fd> fd = lock_for_removal(name);
        if (!fd) {
            held.ok = false;
            return held;
        }
        if (extension == companion_extensions[0]) held.had_votes = io::exists(name);
        held.locks.push_back(std::move(*fd));
    }
    return held;
}

// The companion that could not be removed; empty when none stays.
std::string remove_companions(std::string_view definition) {
    for (const std::string_view extension : companion_extensions) {
        std::string name = companion_name(definition, extension);
        if (!io::remove_file(name) && errno != ENOENT) return name;
    }
    return {};
}

// A record whose definition file is gone; a name that is no plain
// definition file of this directory is never looked up.
bool is_ghost(const IndexRecord& record) {
    return valid_definition_name(record.filename) && !io::exists(record.filename);
}

// The definition file first, then its companions: from the first removal on
// the booth is a ghost, which no reader shows.
Deleted remove_booth(std::string_view filename) {
    Deleted result;
    result.code = Code::remove_definition;
    const std::optional<io::Fd> definition = lock_for_removal(filename);
    if (!definition) return result;
    const Companions companions = lock_companions(filename);
    if (!companions.ok) return result;
    result.had_votes = companions.had_votes;
    // Each removal lasts before the next starts: a power cut must never keep
    // the booth while its votes are gone.
    if (io::exists(filename) && !(io::remove_file(filename) && io::sync_directory())) return result;
    // The definition file is gone by now: the log names the file that stays.
    result.file = remove_companions(filename);
    if (!result.file.empty() || !io::sync_directory()) return result;
    result.code = Code::none;
    return result;
}

// A ghost's companions go before its record, under their locks.
bool clear_ghost(const IndexRecord& record) {
    const Companions companions = lock_companions(record.filename);
    return companions.ok && remove_companions(record.filename).empty() && io::sync_directory();
}

std::string index_without(const std::vector<IndexRecord>& records, std::string_view filename,
                          bool& dropped) {
    std::string out;
    for (const IndexRecord& record : records) {
        if (record.filename == filename || (is_ghost(record) && clear_ghost(record))) {
            dropped = true;
        } else {
            out += io::index_record_text(record.subject, record.filename);
        }
    }
    return out;
}

Code write_index_without(const io::Fd& index, std::string_view filename, io::WorkFile& work) {
    const auto records = io::read_index_from(index, index_file);
    if (!records) return Code::read_index_backup;
    bool dropped = false;
    const std::string kept = index_without(*records, filename, dropped);
    io::run_rewrite_hook();
    if (!dropped) return Code::none;
    if (kept.empty())
        return io::remove_file(index_file) && io::sync_directory() ? Code::none
                                                                   : Code::remove_index;
    return work.write(kept) && work.replace(index_file) ? Code::none : Code::write_index;
}

Code rewrite_index(const io::Fd& index, std::string_view filename) {
    io::Fd work_fd = io::create_work(index_work, Code::removed_index_work);
    if (!work_fd) return Code::rename_index;
    io::WorkFile work(index_work, std::move(work_fd));
    const Code code = write_index_without(index, filename, work);
    // A work file left here would block every later deletion. The screen
    // reports the first failure; a second one is only logged.
    if (work.placed() || work.discard()) return code;
    if (code == Code::none) return Code::remove_index_backup;
    log_error(Code::remove_index_backup);
    return code;
}

} // namespace

namespace {

// The index cannot be locked for its rewrite, and nothing was removed: the
// log names the step that could not be made, the index's removal when the
// booth is its only record, else its rewrite.
Code index_unwritable(std::string_view filename) {
    const io::Fd fd = io::open_file(index_file, O_RDONLY);
    const auto records = fd ? io::read_index_from(fd, index_file) : std::nullopt;
    const bool only = records && records->size() == 1 && records->front().filename == filename;
    return only ? Code::remove_index : Code::rename_index;
}

} // namespace

Deleted delete_booth_files(const Caller& caller, std::string_view filename) {
    const Acting as(caller);
    if (!valid_definition_name(filename)) return {Code::remove_definition, true, {}};
    // Held from the first removal to the new index: no creation picks the
    // booth's name meanwhile, and no other deletion rewrites the index.
    const io::Fd index = io::open_locked(index_file, O_RDWR);
    // No index: another node has already dropped the last booth.
    if (!index && errno != ENOENT) return {index_unwritable(filename), true, {}};
    Deleted result = remove_booth(filename);
    if (result.code == Code::none && index) result.code = rewrite_index(index, filename);
    return result;
}

} // namespace booths
