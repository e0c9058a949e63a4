#pragma once
// A change of vote made where the record stands. has_voted reads the whole
// votes file anyway; it notes where the voter's record is. When the new vote
// number takes as many digits as the old one, change_vote_file overwrites
// just those digits under the booth's own lock instead of rewriting the file
// through "vtd.tmp", so changes in different booths need not queue for the
// one work file, and a large booth costs a few bytes instead of a copy.
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/boothfs.h"
#include "app/boothrecords.h"

namespace booths::place {

// Follows a scan of a votes file line by line, noting whether its bytes are
// exactly as a rewrite would leave them and where the voter's records are.
class Scan {
  public:
    Scan(const io::Fd& fd, std::string_view vtd, std::string_view voter);
    // One line as the reader handed it out, and the file's offsets before
    // and after it (its line end included).
    void line(std::string_view line, std::uint64_t start, std::uint64_t end);
    // The scan read the whole file: the place is kept for a change, if the
    // voter has one record and the file is as a rewrite leaves it.
    void finished();
    bool voted() const { return records_ != 0; }

  private:
    struct stat seen_ {};
    bool known_ = false;
    std::string vtd_, voter_;
    bool rewrite_stable_ = true;
    int records_ = 0;
    std::uint64_t offset_ = 0;
    std::string text_;
    std::size_t number_digits_ = 0;
};

// The change in place; false when it cannot be made so (no place kept for
// this file and voter, the file changed since, a number of other length, a
// failed write), and the caller rewrites the file as before.
bool change(std::string_view vtd, int ansnum);

// Drops what was kept (a rewrite or removal makes it stale anyway).
void forget();

} // namespace booths::place
