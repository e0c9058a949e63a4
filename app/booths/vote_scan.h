#pragma once
// The one pass over a votes file that decides a vote: whether the caller
// has a record, where it stands, and whether every line is as a rewrite
// leaves it. has_voted runs it over the whole file; the append or change
// that follows runs it again, under the booth's lock, over what was
// appended since.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/booths/io.h"
#include "app/booths/types.h"

namespace booths::place {

// Calls on_line(start, end) for every line of [at, end_of_block) that ends
// there ('\n' at end, not included); returns where the unfinished rest
// starts. The line ends are found 64 bytes at a time, so a short line costs
// no call.
template <class OnLine>
const char* for_each_line(const char* at, const char* const block_end, OnLine&& on_line) {
    const char* chunk = at;
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi8('\n');
    for (; block_end - chunk >= 64; chunk += 64) {
        std::uint64_t mask = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i bytes =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + 16 * part));
            const auto bits =
                static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)));
            mask |= static_cast<std::uint64_t>(bits) << (16 * part);
        }
        for (; mask != 0; mask &= mask - 1) {
            const char* const line_end = chunk + std::countr_zero(mask);
            on_line(at, line_end);
            at = line_end + 1;
        }
    }
#endif
    for (const char* line_end;
         (line_end = static_cast<const char*>(std::memchr(chunk, '\n', block_end - chunk))) !=
         nullptr;
         chunk = at) {
        on_line(at, line_end);
        at = line_end + 1;
    }
    return at;
}

// Reads fd from offset from (a line's start) to its end, adding to scan
// the voter's records (scan.voter), whether each line is as a rewrite
// leaves it, and where the last whole line ends. Without the booth's lock
// (locked false) a last line without its end may be an append still being
// written: it is looked at for the voter's record only, and its form is
// judged by the rescan under the lock, which reads it again from scan.end.
// false: a read failed.
bool scan_votes(const io::Fd& fd, std::string_view path, std::uint64_t from, VotesScan& scan,
                bool locked);

// The file fd is, as a scan notes it: device, inode and, where the file
// system keeps it, the birth time, so a file that took a freed inode's
// number is told apart. false: fstat failed.
struct FileId {
    std::uint64_t device = 0, inode = 0, born = 0;
    std::uint64_t size = 0;
};
bool identify(const io::Fd& fd, FileId& id);

// The scan of has_voted carried on under the booth's lock (fd): over the
// tail appended since when fd is the file it read, else over the whole
// file afresh. false: a read failed.
bool rescan_under_lock(const io::Fd& fd, VotesScan& scan);

// has_voted's scans are remembered for the session (a few booths), so the
// caller's next vote or change in a booth reads only what was appended
// since. That rests on the file layer's rule that bytes up to a votes
// file's last whole line change only in place, a vote number for one of as
// many digits, while anything else replaces the file (app/booths/rewrite.cpp).
// A remembered scan is taken up only for the same file (device, inode and
// a birth time), as long at least, with the same last bytes before its
// end (a vote taken back and another appended in its place differ there)
// and the caller's record read back where it stood; else the file is read
// whole. resume: scan names the booth and the voter; true once it holds
// the whole file's scan.
bool resume(const io::Fd& fd, VotesScan& scan);
void remember(const VotesScan& scan);
// For the benchmarks: every scan is made whole again.
void forget_scans();

} // namespace booths::place
