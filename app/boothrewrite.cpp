// The two rewrites: a change of vote through "vtd.tmp" and the index without
// a deleted booth through "booths.bak".
//
// Each rewrite takes the lock that nodes of this program share, creates its
// work file exclusively (a work file that stands already, left over or
// another program's, fails with the code of the rename that the work file
// used to be made by), writes the new content there, flushes it and renames
// it over the file it replaces. The old file stays under its own name until
// that rename, so readers on other nodes always find one of the two, and a
// failure at any step leaves it as it was. Appenders wait for the same lock
// on the file itself, so nothing is appended between the read and the rename.
#include <cerrno>
#include <fcntl.h>
#include <utility>

#include "app/boothfiles.h"
#include "app/boothio.h"

namespace booths {

namespace {

constexpr std::string_view index_file = "booths.dat";
constexpr std::string_view index_work = "booths.bak";
constexpr std::string_view votes_work = "vtd.tmp";
// One "vtd.tmp" serves every booth, so changes in different booths queue here.
constexpr std::string_view votes_work_lock = "vtd.lck";

constexpr std::size_t flush_size = std::size_t{1} << 18;

// The work file this rewrite created; removed unless it was renamed into place.
class WorkFile {
  public:
    WorkFile(std::string_view name, io::Fd fd) : name_(name), fd_(std::move(fd)) {}
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;
    ~WorkFile() {
        if (fd_ && !placed_) io::remove_file(name_);
    }

    bool write(std::string_view data) { return io::write_all(fd_, name_, data); }
    // Flushed to disk, then renamed over target.
    bool replace(std::string_view target) {
        placed_ = io::sync(fd_, name_) && io::rename_over(name_, target);
        if (placed_) io::sync_directory();
        return placed_;
    }
    bool placed() const { return placed_; }
    // Removes the work file now; false when it stays behind.
    bool discard() {
        fd_ = io::Fd{};
        return io::remove_file(name_);
    }

  private:
    std::string_view name_;
    io::Fd fd_;
    bool placed_ = false;
};

io::Fd create_work(std::string_view name) {
    return io::open_file(name, O_WRONLY | O_CREAT | O_EXCL);
}

// Copies the votes, the voter's records changed to ansnum.
Code copy_votes(const io::Fd& votes, std::string_view vtd, WorkFile& work, int ansnum) {
    const std::string voter = io::stored_user();
    const std::string changed = std::to_string(ansnum) + voter;
    io::LineReader reader(votes, vtd);
    std::string out;
    while (const auto line = reader.next()) {
        const auto record = io::parse_vote(*line);
        if (!record) continue;
        // Other records go back byte for byte: dropping a control byte could
        // turn a record counted for no choice into a vote, or rename a voter.
        out += io::is_voters(*record, voter) ? std::string_view(changed) : record->text;
        out += io::line_end;
        if (out.size() >= flush_size) {
            if (!work.write(out)) return Code::write_votes;
            out.clear();
        }
    }
    if (reader.failed()) return Code::read_votes_work;
    return work.write(out) ? Code::none : Code::write_votes;
}

} // namespace

Code change_vote_file(std::string_view vtd, int ansnum) {
    if (!io::valid_votes_name(vtd) || ansnum < 1 || ansnum > static_cast<int>(choices_max)) {
        return Code::rename_votes;
    }
    const io::Fd queue = io::open_locked(votes_work_lock, O_RDWR | O_CREAT);
    const io::Fd votes = queue ? io::open_locked(vtd, O_RDWR) : io::Fd{};
    io::Fd work_fd = votes ? create_work(votes_work) : io::Fd{};
    if (!work_fd) return Code::rename_votes;
    WorkFile work(votes_work, std::move(work_fd));
    if (const Code code = copy_votes(votes, vtd, work, ansnum); code != Code::none) return code;
    io::run_rewrite_hook();
    return work.replace(vtd) ? Code::none : Code::write_votes;
}

namespace {

// The votes file goes under its lock, so a change of vote in progress is
// not renamed into place for a booth that no longer exists.
bool remove_votes(std::string_view vtd) {
    const io::Fd votes = io::open_locked(vtd, O_RDWR);
    return votes && io::remove_file(vtd);
}

std::string index_without(const std::vector<IndexRecord>& records, std::string_view filename,
                          bool& dropped) {
    std::string out;
    for (const IndexRecord& record : records) {
        if (record.filename == filename) {
            dropped = true;
        } else {
            out += io::index_record_text(record.subject, record.filename);
        }
    }
    return out;
}

Code write_index_without(const io::Fd& index, std::string_view filename, WorkFile& work) {
    const auto records = io::read_index_from(index, index_file);
    if (!records) return Code::read_index_backup;
    bool dropped = false;
    const std::string kept = index_without(*records, filename, dropped);
    io::run_rewrite_hook();
    if (!dropped) return Code::none;
    if (kept.empty()) return io::remove_file(index_file) ? Code::none : Code::remove_index;
    return work.write(kept) && work.replace(index_file) ? Code::none : Code::write_index;
}

Code rewrite_index(std::string_view filename) {
    const io::Fd index = io::open_locked(index_file, O_RDWR);
    // No index: another node has already dropped the last booth.
    if (!index) return errno == ENOENT ? Code::none : Code::read_index_backup;
    io::Fd work_fd = create_work(index_work);
    if (!work_fd) return Code::rename_index;
    WorkFile work(index_work, std::move(work_fd));
    const Code code = write_index_without(index, filename, work);
    // A work file left here would block every later deletion. The screen
    // reports the first failure; a second one is only logged.
    if (work.placed() || work.discard()) return code;
    if (code == Code::none) return Code::remove_index_backup;
    log_error(Code::remove_index_backup);
    return code;
}

} // namespace

Deleted delete_booth_files(std::string_view filename) {
    Deleted result;
    if (!valid_definition_name(filename) || !io::remove_file(filename)) {
        result.code = Code::remove_definition;
        return result;
    }
    result.had_votes = remove_votes(votes_name(filename));
    result.code = rewrite_index(filename);
    return result;
}

} // namespace booths
