/*
 * Reads a votes file in blocks from a given offset and notes in a VotesScan where the voter's
 * record stands, how many there are and whether the lines have the expected form. scan_votes hands
 * the blocks to VotesPass::feed, then calls end_of_file once for a last line without a line end.
 * rescan_under_lock goes on from scan.end if identify still finds the same file, and otherwise
 * starts again from zero.
 */
#include "app/votescan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "app/boothrecords.h"
#include "host/text.h"

namespace booths::place {

namespace {

constexpr std::size_t line_cap = io::LineReader::line_cap;

// One pass's state: the lines are judged where they stand in the block;
// only a line that runs on into the next block is copied (its first bytes).
class VotesPass {
  public:
    // voter_ is a view into scan.voter, which must stay unchanged during the pass. A name like
    // "7up" rules out the quick path in line(): counting digits in "37up" would take 37 and leave
    // "up".
    VotesPass(VotesScan& scan, std::uint64_t from)
        : scan_(scan), voter_(scan.voter),
          digit_voter_(!voter_.empty() && host::is_digit(static_cast<unsigned char>(voter_[0]))),
          at_(from) {}

    void feed(std::string_view block);
    void end_of_file(bool locked);

  private:
    void line(const char* start, const char* end, std::uint64_t offset);
    void judge(std::string_view raw, std::size_t length, std::uint64_t offset, bool line_ended,
               bool judged = true);
    void found(std::string_view text, std::uint64_t offset);

    VotesScan& scan_;
    std::string_view voter_;
    bool digit_voter_;
    std::uint64_t at_;             // the file offset of the block's first byte
    std::string carried_;          // the first bytes of a line begun in an earlier block
    std::size_t carried_size_ = 0; // its whole length so far
};

void VotesPass::feed(std::string_view block) {
    const char* at = block.data();
    const char* const end = at + block.size();
    if (carried_size_ > 0) {
        const auto* line_end = static_cast<const char*>(std::memchr(at, '\n', block.size()));
        const std::size_t part = line_end == nullptr ? block.size() : line_end - at;
        // The kept bytes stop at line_cap + 2 while carried_size_ counts on, so a long line's
        // offsets stay right.
        carried_.append(at, std::min(part, line_cap + 2 - carried_.size()));
        carried_size_ += part;
        if (line_end == nullptr) {
            at_ += block.size();
            return;
        }
        // carried_size_ already includes part: with at_ 1000, 10 bytes carried and a part of 5,
        // the line starts at 1000 - (15 - 5) = 990.
        const std::uint64_t start = at_ - (carried_size_ - part);
        judge(carried_, carried_size_, start, true);
        carried_.clear();
        carried_size_ = 0;
        at = line_end + 1;
    }
    const char* const rest = for_each_line(at, end, [this, &block](const char* s, const char* e) {
        line(s, e, at_ + static_cast<std::uint64_t>(s - block.data()));
    });
    carried_.assign(rest, std::min<std::size_t>(end - rest, line_cap + 2));
    carried_size_ = end - rest;
    at_ += block.size();
}

void VotesPass::end_of_file(bool locked) {
    if (carried_size_ == 0) return;
    // scan.end stays at the start of this line. Without the lock an append may still be under way,
    // so the missing line end is not held against scan.stable; under the lock it is.
    judge(carried_, carried_size_, at_ - carried_size_, false, locked);
}

void VotesPass::line(const char* start, const char* end, std::uint64_t offset) {
    const auto length = static_cast<std::size_t>(end - start);
    // Most lines: digits, a name of at most 80 bytes, CR LF.
    if (!digit_voter_ && length >= 2 && length < line_cap &&
        host::is_digit(static_cast<unsigned char>(start[0])) && end[-1] == '\r') {
        // The loop needs no bound, as the CR at end[-1] stops it. "12Ann" and its CR have length
        // 6, digits 2 and name 3.
        std::size_t digits = 1;
        while (host::is_digit(static_cast<unsigned char>(start[digits]))) ++digits;
        const std::size_t name = length - 1 - std::min(digits, length - 1);
        if (name <= voter_max) {
            scan_.end = offset + length + 1;
            if (name == voter_.size() && std::memcmp(start + digits, voter_.data(), name) == 0)
                found(std::string_view(start, length - 1), offset);
            return;
        }
    }
    judge(std::string_view(start, std::min(length, line_cap + 2)), length, offset, true);
}

// Any line, as the line reader hands it out: CR stripped, cut to its cap;
// judged false: its form does not count for scan.stable.
void VotesPass::judge(std::string_view raw, std::size_t length, std::uint64_t offset,
                      bool line_ended, bool judged) {
    if (line_ended) scan_.end = offset + length + 1;
    std::string_view line = raw.substr(0, length);
    bool crlf = false;
    // A CR is stripped only if raw holds the whole line; in a cut line the last byte is just
    // somewhere in the middle.
    if (line.size() == length && !line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
        crlf = line_ended;
    }
    line = line.substr(0, line_cap);
    const auto record = io::parse_vote(line);
    if (judged && (!record || record->text != line || !crlf || line.size() >= line_cap))
        scan_.stable = false;
    if (record && io::is_record_of(*record, voter_)) found(record->text, offset);
}

void VotesPass::found(std::string_view text, std::uint64_t offset) {
    // Later records are counted, but the place kept is the first one's. change() refuses any count
    // but 1.
    if (++scan_.records > 1) return;
    scan_.offset = offset;
    scan_.text = std::string(text);
    // What the name leaves is the number: "12Ann" for Ann gives 5 - 3 = 2. The min keeps the
    // unsigned subtraction from wrapping.
    scan_.number_digits = text.size() - std::min(text.size(), voter_.size());
}

} // namespace

// Adds to the records and stable already in scan, so from must be the start of a line and a fresh
// pass needs a fresh scan.
bool scan_votes(const io::Fd& fd, std::string_view path, std::uint64_t from, VotesScan& scan,
                bool locked) {
    if (::lseek(fd.get(), static_cast<off_t>(from), SEEK_SET) < 0) return false;
    scan.end = from;
    VotesPass pass(scan, from);
    io::BlockReader reader(fd, path);
    for (std::string_view block; !(block = reader.next()).empty();) pass.feed(block);
    // An empty block also ends the loop after a failed read, so this comes before the carried
    // bytes are taken for the file's last line.
    if (reader.failed()) return false;
    pass.end_of_file(locked);
    return true;
}

bool identify(const io::Fd& fd, FileId& id) {
    struct statx info {};
    // The empty path with AT_EMPTY_PATH asks about the open descriptor, whatever file the name now
    // leads to.
    if (::statx(fd.get(), "", AT_EMPTY_PATH, STATX_INO | STATX_SIZE | STATX_BTIME, &info) != 0)
        return false;
    id.device = (std::uint64_t{info.stx_dev_major} << 32) | info.stx_dev_minor;
    id.inode = info.stx_ino;
    id.size = info.stx_size;
    // Birth time in nanoseconds, or 0 where the file system gives none. It tells apart two files
    // that had the same inode number in turn.
    id.born = (info.stx_mask & STATX_BTIME) != 0
                  ? static_cast<std::uint64_t>(info.stx_btime.tv_sec) * 1'000'000'000u +
                        info.stx_btime.tv_nsec
                  : 0;
    return true;
}

bool rescan_under_lock(const io::Fd& fd, VotesScan& scan) {
    FileId now;
    if (!identify(fd, now)) return false;
    // Growth is allowed, since appends leave the scanned bytes alone: with end 1000 and size 1024
    // just 24 bytes are read. A size below end means the scanned part is gone.
    const bool same = scan.whole && now.device == scan.device && now.inode == scan.inode &&
                      now.born == scan.born && now.size >= scan.end;
    if (!same) {
        VotesScan fresh;
        fresh.vtd = std::move(scan.vtd);
        fresh.voter = std::move(scan.voter);
        scan = std::move(fresh);
    }
    scan.device = now.device;
    scan.inode = now.inode;
    scan.born = now.born;
    scan.whole = scan_votes(fd, scan.vtd, same ? scan.end : 0, scan, true);
    if (scan.whole) scan.voted = scan.records != 0 ? Voted::yes : Voted::no;
    return scan.whole;
}

} // namespace booths::place
