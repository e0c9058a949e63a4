#include "app/voteplace.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace booths::place {
namespace {

// Where the voter's one record stood, and the file as it was then.
struct Kept {
    std::string vtd, voter;
    struct stat seen {};
    std::uint64_t offset = 0;
    std::string text;              // the record's bytes, without the line end
    std::size_t number_digits = 0; // the vote number's bytes at its front
};
std::optional<Kept> kept;

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Two digits that straddle a sector could be torn by a power cut into a
// number nobody chose; a rewrite never leaves a half-changed record.
constexpr std::uint64_t sector = 512;
bool within_one_sector(std::uint64_t offset, std::size_t length) {
    return offset / sector == (offset + length - 1) / sector;
}

} // namespace

Scan::Scan(const io::Fd& fd, std::string_view vtd, std::string_view voter)
    : known_(::fstat(fd.get(), &seen_) == 0), vtd_(vtd), voter_(voter) {}

// A rewrite writes each record as its digits and name cut to 80, then CR LF,
// and drops blank lines: a line keeps its bytes exactly when it is such a
// record already, whole (not cut at the reader's cap) and ended by CR LF.
void Scan::line(std::string_view line, std::uint64_t start, std::uint64_t end) {
    const auto record = io::parse_vote(line);
    const bool crlf_whole =
        line.size() < io::LineReader::line_cap && end - start == line.size() + 2;
    if (!record || record->text != line || !crlf_whole) rewrite_stable_ = false;
    if (!record || !io::is_record_of(*record, voter_)) return;
    if (++records_ > 1) return;
    offset_ = start;
    text_ = record->text;
    number_digits_ = record->text.size() - voter_.size();
}

void Scan::finished() {
    kept.reset();
    if (!known_ || !rewrite_stable_ || records_ != 1) return;
    kept =
        Kept{std::move(vtd_), std::move(voter_), seen_, offset_, std::move(text_), number_digits_};
}

bool change(std::string_view vtd, int ansnum) {
    std::optional<Kept> place = std::exchange(kept, std::nullopt);
    const std::string number = std::to_string(ansnum);
    if (!place || place->vtd != vtd || place->voter != io::stored_user() ||
        number.size() != place->number_digits || !within_one_sector(place->offset, number.size()))
        return false;
    // The booth's own lock: appends and rewrites of this booth wait for it.
    const io::Fd fd = io::open_locked(vtd, O_RDWR);
    struct stat now {};
    if (!fd || ::fstat(fd.get(), &now) != 0 || !same_file(now, place->seen)) return false;
    std::string stands(place->text.size(), '\0');
    if (::pread(fd.get(), stands.data(), stands.size(), static_cast<off_t>(place->offset)) !=
            static_cast<ssize_t>(stands.size()) ||
        stands != place->text)
        return false;
    return io::write_at(fd, vtd, place->offset, number) && io::sync_data(fd, vtd);
}

void forget() {
    kept.reset();
}

} // namespace booths::place
