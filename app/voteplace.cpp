#include "app/voteplace.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "app/boothfs.h"
#include "app/votescan.h"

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

} // namespace

bool change(const Caller& caller, std::string_view vtd, int ansnum, const VotesScan& scan) {
    const std::string number = std::to_string(ansnum);
    if (!scan.whole || scan.vtd != vtd || scan.voter != caller.name || scan.records != 1 ||
        !scan.stable || number.size() != scan.number_digits ||
        !within_one_sector(scan.offset, number.size()))
        return false;
    // The booth's own lock: appends and rewrites of this booth wait for it.
    const io::Fd fd = io::open_locked(vtd, O_RDWR);
    if (!fd) return false;
    // Bytes before the scan's end change only in place, under this lock:
    // the same file still holds the record where it stood, and a second
    // record of the caller can only be in the tail.
    VotesScan now = scan;
    if (!rescan_under_lock(fd, now) || now.offset != scan.offset || now.records != 1 ||
        !now.stable || !record_stands(fd, scan))
        return false;
    return io::write_at(fd, vtd, scan.offset, number) && io::sync_data(fd, vtd);
}

} // namespace booths::place
