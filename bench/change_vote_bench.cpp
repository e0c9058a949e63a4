// A change of vote in a booth of 1,000,000 votes, the way the menu makes it
// (voted_yet first, which the caller answers before choosing; then the
// change). Through the screens, as the caller sees it: from the Enter after
// the choice to the results question, and the whole vote from voted_yet
// on, against the tally of the same file plus one pwrite and fdatasync,
// measured in the same run. Then the layer alone against a copy of the
// votes file with fsync. Choices 3 and 4 take the same room, so the change
// can be made in place; 9 and 10 do not, and take the rewrite.
//
//     change_vote_bench [rounds, default 7]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/booths/files.h"
#include "app/screens/booth_screen.h"
#include "bench/booth_bench.h"
#include "bench/booth_session.h"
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

const std::string voter_name = bench::voter_name(500'002); // mid-file, choice 3
const booths::Caller voter = bench::caller(voter_name);

void write_definition() {
    std::FILE* out = std::fopen("Bigbooth.dat", "wb");
    std::fputs("0\r\n12/21/1996\r\n0\r\nNight Owl\r\nWhich?\r\n", out);
    for (int k = 1; k <= 12; ++k) std::fprintf(out, "Choice %d\r\n", k);
    std::fclose(out);
}

// The anchor of the screens' figures: the tally, and one record's digit
// written in place and fdatasync-ed.
double tally_and_one_sync() {
    const double tally = bench::milliseconds_of([] {
        if (booths::tally_votes(votes_file).total != 1'000'000) std::exit(1);
    });
    const int fd = ::open("sync.vtd", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::pwrite(fd, "3Night Owl\r\n", 12, 0) != 12) std::exit(1);
    ::fdatasync(fd);
    const double sync = bench::milliseconds_of([&] {
        if (::pwrite(fd, "4", 1, 0) != 1) std::exit(1);
        ::fdatasync(fd);
    });
    ::close(fd);
    ::unlink("sync.vtd");
    return tally + sync;
}

struct Seen {
    double after_enter; // Enter after the choice to the results question
    double whole;       // voted_yet's scan to the results question
};

// The caller, who has voted 3, votes ansnum through the vote screen.
Seen change_on_screen(bench::TimedConsole& console, int ansnum) {
    booth_screen::select_booth("Bigbooth.dat");
    console.taken.clear();
    console.type(std::to_string(ansnum) + "\rn");
    const bench::Clock::time_point start = bench::Clock::now();
    if (voted_yet() != 1) std::exit(1);
    vote_booth();
    if (console.taken.size() != 3) std::exit(1);
    return {bench::ms(console.taken[1], console.taken[2]), bench::ms(start, console.taken[2])};
}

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
    write_definition();
    bench::TimedConsole console;
    bench::local_session(console);
    std::snprintf(OrbUserName, sizeof OrbUserName, "%s", voter_name.c_str());

    bench::Samples after_enter, whole, tally_sync;
    for (int i = 0; i < rounds; ++i) {
        const Seen seen = change_on_screen(console, i % 2 == 0 ? 4 : 3);
        after_enter.add(seen.after_enter);
        whole.add(seen.whole);
        tally_sync.add(tally_and_one_sync());
    }
    if (change_on_screen(console, 3).whole < 0) return 1; // back to 3
    bench::report("change of vote (3 <-> 4) as the caller sees it: Enter to the results question, "
                  "1,000,000-vote booth, ms",
                  "ms", after_enter, "tally + one pwrite and fdatasync", tally_sync, true);
    bench::report("the whole vote: voted_yet's scan to the results question, ms", "ms", whole,
                  "tally + one pwrite and fdatasync", tally_sync, true);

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
