#include "app/booths/change_in_place.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "app/booths/io.h"
#include "app/booths/vote_scan.h"

namespace booths::place {
namespace {

// Two digits that straddle a sector could be torn by a power cut into a
// number nobody chose; a rewrite never leaves a half-changed record.
constexpr std::uint64_t sector = 512;
bool within_one_sector(std::uint64_t offset, std::size_t length) {
    return offset / sector == (offset + length - 1) / sector;
}

bool record_stands(const io::Fd& fd, const VotesScan& scan) {
    std::string stands(scan.text.size(), '\0');
    return ::pread(fd.get(), stands.data(), stands.size(), static_cast<off_t>(scan.offset)) ==
               static_cast<ssize_t>(stands.size()) &&
           stands == scan.text;
}

// The digits written under the booth's lock; the file to sync, opened while
// the lock is held (so the same file), or empty when the change cannot be
// made in place.
io::Fd write_in_place(std::string_view vtd, const std::string& number, const VotesScan& scan) {
    // The booth's own lock: appends and rewrites of this booth wait for it.
    const io::Fd locked = io::open_locked(vtd, O_RDWR);
    if (!locked) return {};
    // Bytes before the scan's end change only in place, under this lock:
    // the same file still holds the record where it stood, and a second
    // record of the caller can only be in the tail.
    VotesScan now = scan;
    if (!rescan_under_lock(locked, now) || now.offset != scan.offset || now.records != 1 ||
        !now.stable || !record_stands(locked, scan))
        return {};
    io::Fd to_sync = io::open_file(vtd, O_RDWR);
    if (!to_sync || !io::write_at(locked, vtd, scan.offset, number)) return {};
    return to_sync;
}

} // namespace

// The sync comes after the lock is let go, so nodes changing votes in one
// booth share the disk's flushes instead of queueing for each; the caller
// is told only once it is done. Until then another node may read the new
// number: a power cut may take it back, but nobody was told it was made.
bool change(const Caller& caller, std::string_view vtd, int ansnum, const VotesScan& scan) {
    const std::string number = std::to_string(ansnum);
    if (!scan.whole || scan.vtd != vtd || scan.voter != caller.name || scan.records != 1 ||
        !scan.stable || number.size() != scan.number_digits ||
        !within_one_sector(scan.offset, number.size()))
        return false;
    const io::Fd written = write_in_place(vtd, number, scan);
    return written && io::sync_data(written, vtd);
}

} // namespace booths::place
