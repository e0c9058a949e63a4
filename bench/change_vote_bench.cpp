// A change of vote in a booth of 1,000,000 votes, the way the menu makes it
// (voted_yet first, which the caller answers before choosing; then the
// change, which is what is timed), against a copy of the votes file with
// fsync, in the same run. Choices 3 and 4 take the same room, so the change
// can be made in place; 9 and 10 do not, and take the rewrite.
//
//     change_vote_bench [rounds, default 7]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/boothfiles.h"
#include "bench/booth_bench.h"
#include "bench/ratio.h"

namespace {

constexpr const char* votes_file = "Bigbooth.vtd";

// The anchor: the whole file copied to another and flushed to disk.
void copy_and_fsync() {
    const int in = ::open(votes_file, O_RDONLY | O_CLOEXEC);
    const int out = ::open("copy.vtd", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> block(1 << 20);
    for (ssize_t n; (n = ::read(in, block.data(), block.size())) > 0;)
        if (::write(out, block.data(), static_cast<std::size_t>(n)) != n) std::exit(1);
    ::fsync(out);
    ::close(out);
    ::close(in);
    ::unlink("copy.vtd");
}

const booths::Caller voter = bench::caller(bench::voter_name(500'002)); // mid-file, choice 3

double change(int ansnum) {
    const booths::VotesScan scan = booths::has_voted(voter, votes_file);
    if (scan.voted != booths::Voted::yes) std::exit(1);
    return bench::milliseconds_of([&] {
        if (booths::change_vote_file(voter, votes_file, ansnum, scan) != booths::Code::none)
            std::exit(1);
    });
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    bench::ScratchBooths scratch;
    bench::write_votes(votes_file, 1'000'000);

    bench::Samples same_length, other_length, anchor;
    for (int i = 0; i < rounds; ++i) {
        same_length.add(change(i % 2 == 0 ? 4 : 3));
        anchor.add(bench::milliseconds_of(copy_and_fsync));
    }
    for (int i = 0; i < rounds; ++i) other_length.add(change(i % 2 == 0 ? 10 : 3));
    bench::report("change of vote (3 <-> 4, after voted_yet) in a 1,000,000-vote booth, ms", "ms",
                  same_length, "copy + fsync of the votes file", anchor, true);
    bench::report("change of vote (3 <-> 10, after voted_yet: the rewrite), ms", "ms", other_length,
                  "copy + fsync of the votes file", anchor, true);
    return 0;
}
