#include "app/booths/vote_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/booths/records.h"
#include "host/text.h"

namespace booths::place {

namespace {

constexpr std::size_t line_cap = io::LineReader::line_cap;
// The bytes before a scan's end that are read back before it is trusted.
constexpr std::size_t tail_size = 16;

// One pass's state: the lines are judged where they stand in the block;
// only a line that runs on into the next block is copied (its first bytes).
class VotesPass {
  public:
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
        carried_.append(at, std::min(part, line_cap + 2 - carried_.size()));
        carried_size_ += part;
        if (line_end == nullptr) {
            at_ += block.size();
            return;
        }
        const std::uint64_t start = at_ - (carried_size_ - part);
        judge(carried_, carried_size_, start, true);
        carried_.clear();
        carried_size_ = 0;
        at = line_end + 1;
    }
    const char* const rest = for_each_line(at, end, [this, &block](const char* s, const char* e) {
        line(s, e, at_ + static_cast<std::uint64_t>(s - block.data()));
    });
    if (scan_.end > at_) {
        const auto in_block = static_cast<std::size_t>(scan_.end - at_);
        const std::size_t kept = std::min(in_block, tail_size);
        scan_.tail.assign(block.data() + in_block - kept, kept);
    }
    carried_.assign(rest, std::min<std::size_t>(end - rest, line_cap + 2));
    carried_size_ = end - rest;
    at_ += block.size();
}

void VotesPass::end_of_file(bool locked) {
    if (carried_size_ == 0) return;
    judge(carried_, carried_size_, at_ - carried_size_, false, locked);
}

void VotesPass::line(const char* start, const char* end, std::uint64_t offset) {
    const auto length = static_cast<std::size_t>(end - start);
    // Most lines: digits, a name of at most 80 bytes, CR LF.
    if (!digit_voter_ && length >= 2 && length < line_cap &&
        host::is_digit(static_cast<unsigned char>(start[0])) && end[-1] == '\r') {
        std::size_t digits = 1;
        while (host::is_digit(static_cast<unsigned char>(start[digits]))) ++digits;
        const std::size_t name = length - 1 - std::min(digits, length - 1);
        if (name <= voter_max) {
            scan_.end = offset + length + 1;
            // Names of one length often share their first bytes: the last is looked at first.
            if (name == voter_.size() && (name == 0 || start[length - 2] == voter_.back()) &&
                std::memcmp(start + digits, voter_.data(), name) == 0)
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
    if (++scan_.records > 1) return;
    scan_.offset = offset;
    scan_.text = std::string(text);
    scan_.number_digits = text.size() - std::min(text.size(), voter_.size());
}

} // namespace

bool scan_votes(const io::Fd& fd, std::string_view path, std::uint64_t from, VotesScan& scan,
                bool locked) {
    if (::lseek(fd.get(), static_cast<off_t>(from), SEEK_SET) < 0) return false;
    scan.end = from;
    VotesPass pass(scan, from);
    io::BlockReader reader(fd, path);
    for (std::string_view block; !(block = reader.next()).empty();) pass.feed(block);
    if (reader.failed()) return false;
    pass.end_of_file(locked);
    return true;
}

bool identify(const io::Fd& fd, FileId& id) {
    struct statx info {};
    if (::statx(fd.get(), "", AT_EMPTY_PATH, STATX_INO | STATX_SIZE | STATX_BTIME, &info) != 0)
        return false;
    id.device = (std::uint64_t{info.stx_dev_major} << 32) | info.stx_dev_minor;
    id.inode = info.stx_ino;
    id.size = info.stx_size;
    id.born = (info.stx_mask & STATX_BTIME) != 0
                  ? static_cast<std::uint64_t>(info.stx_btime.tv_sec) * 1'000'000'000u +
                        info.stx_btime.tv_nsec
                  : 0;
    return true;
}

namespace {

bool bytes_at(const io::Fd& fd, std::uint64_t offset, std::string_view expected) {
    std::string stands(expected.size(), '\0');
    return ::pread(fd.get(), stands.data(), stands.size(), static_cast<off_t>(offset)) ==
               static_cast<ssize_t>(stands.size()) &&
           stands == expected;
}

// Whether the file fd (now) is the one the scan read, grown at most.
bool same_file(const io::Fd& fd, const FileId& now, const VotesScan& scan) {
    return scan.whole && now.device == scan.device && now.inode == scan.inode &&
           now.born == scan.born && now.size >= scan.end && scan.tail.size() <= scan.end &&
           bytes_at(fd, scan.end - scan.tail.size(), scan.tail);
}

// The caller's record where the scan saw it, its number perhaps changed
// in place since: scan.text updated; false when it is not there.
bool record_still_there(const io::Fd& fd, VotesScan& scan) {
    if (scan.records == 0) return true;
    std::string now(scan.text.size(), '\0');
    if (::pread(fd.get(), now.data(), now.size(), static_cast<off_t>(scan.offset)) !=
        static_cast<ssize_t>(now.size()))
        return false;
    const std::size_t digits = scan.number_digits;
    for (std::size_t i = 0; i < digits; ++i)
        if (!host::is_digit(static_cast<unsigned char>(now[i]))) return false;
    if (now.compare(digits, std::string::npos, scan.text, digits) != 0) return false;
    scan.text = std::move(now);
    return true;
}

constexpr std::size_t remembered_booths = 8;
std::vector<VotesScan> remembered;
std::size_t next_slot = 0;

} // namespace

bool resume(const io::Fd& fd, VotesScan& scan) {
    const auto kept = std::find_if(remembered.begin(), remembered.end(), [&](const VotesScan& r) {
        return r.vtd == scan.vtd && r.voter == scan.voter;
    });
    if (kept == remembered.end()) return false;
    FileId now;
    // Without a birth time a file that took a freed inode's number passes for the old one.
    if (kept->born == 0 || !identify(fd, now) || !same_file(fd, now, *kept)) return false;
    VotesScan resumed = *kept;
    if (!record_still_there(fd, resumed) ||
        !scan_votes(fd, resumed.vtd, resumed.end, resumed, false))
        return false;
    resumed.voted = resumed.records != 0 ? Voted::yes : Voted::no;
    scan = std::move(resumed);
    remember(scan); // not one whose record is in a line still being written
    return true;
}

void remember(const VotesScan& scan) {
    // A record in a last line not yet ended would be found again after it.
    if (!scan.whole || (scan.records > 0 && scan.offset >= scan.end)) return;
    const auto kept = std::find_if(remembered.begin(), remembered.end(), [&](const VotesScan& r) {
        return r.vtd == scan.vtd && r.voter == scan.voter;
    });
    if (kept != remembered.end()) {
        *kept = scan;
    } else if (remembered.size() < remembered_booths) {
        remembered.push_back(scan);
    } else {
        remembered[next_slot] = scan;
        next_slot = (next_slot + 1) % remembered_booths;
    }
}

void forget_scans() {
    remembered.clear();
    next_slot = 0;
}

bool rescan_under_lock(const io::Fd& fd, VotesScan& scan) {
    FileId now;
    if (!identify(fd, now)) return false;
    const bool same = same_file(fd, now, scan);
    if (same && scan.records > 0 && scan.offset >= scan.end) {
        // Found in a last line not yet ended, which may be the start of
        // another's name: read again from scan.end, that line counts as it stands.
        scan.records = 0;
        scan.text.clear();
        scan.number_digits = 0;
    }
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
