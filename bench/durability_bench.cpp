// What making each acknowledged write last costs: a vote appended and
// synced by the door against write + fdatasync in C, and the sync's own
// share (write + fdatasync against write alone); a change of vote that
// rewrites a small votes file (work file, fsync, rename, directory fsync)
// against the same steps in C, and the directory fsync's share (rename +
// directory fsync against rename alone). All in one run, in the system's
// temporary directory.
//
//     durability_bench [rounds, default 200]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/booths/files.h"
#include "bench/booth_bench.h"
#include "bench/ratio.h"
#include "support/scratch.h"

namespace {

const std::string record = "3Caller number 123456\r\n";

void write_line(int fd) {
    if (::write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size()))
        std::exit(1);
}

// Work file written and flushed, renamed over target, the directory flushed
// when sync_dir.
void replace_file(const char* target, bool sync_dir) {
    const int out = ::open("plain.tmp", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    write_line(out);
    ::fsync(out);
    ::close(out);
    if (::rename("plain.tmp", target) != 0) std::exit(1);
    if (sync_dir) {
        const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    bench::ScratchBooths scratch;
    testing_support::write_file("Poll.dat", "0\r\n1/1/2027\r\n0\r\nAnn\r\nWhy?\r\nA\r\nB\r\n");
    testing_support::write_file("Poll.vtd", "1Ann\r\n");
    const int plain = ::open("plain.vtd", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);

    bench::Samples door_append, synced_write, bare_write;
    for (int i = 0; i < rounds; ++i) {
        const booths::Caller voter = bench::caller(bench::voter_name(i));
        door_append.add(bench::milliseconds_of([&] {
            if (booths::append_vote(voter, "Poll.vtd", 1) != booths::Code::none) std::exit(1);
        }));
        synced_write.add(bench::milliseconds_of([&] {
            write_line(plain);
            ::fdatasync(plain);
        }));
        bare_write.add(bench::milliseconds_of([&] { write_line(plain); }));
    }
    ::close(plain);

    bench::Samples door_rewrite, plain_rewrite, plain_rename;
    testing_support::write_file("Small.dat", "0\r\n1/1/2027\r\n0\r\nAnn\r\nWhy?\r\nA\r\nB\r\n");
    const booths::Caller ann = bench::caller("Ann");
    for (int i = 0; i < rounds; ++i) {
        testing_support::write_file("Small.vtd", "1Ann\r\n2Bob\r\n");
        // 1 to 12 takes another length: the rewrite through vtd.tmp.
        door_rewrite.add(bench::milliseconds_of([&] {
            if (booths::change_vote_file(ann, "Small.vtd", 12) != booths::Code::none) std::exit(1);
        }));
        plain_rewrite.add(bench::milliseconds_of([] { replace_file("plain.vtd", true); }));
        plain_rename.add(bench::milliseconds_of([] { replace_file("plain.vtd", false); }));
    }

    bench::report("a vote appended and synced by the door, ms", "ms", door_append,
                  "write + fdatasync", synced_write, true);
    bench::report("the price of the data sync: write + fdatasync, ms", "ms", synced_write,
                  "write alone", bare_write, true);
    bench::report("a change of vote rewritten (work file, fsync, rename, directory fsync), ms",
                  "ms", door_rewrite, "the same steps in C", plain_rewrite, true);
    bench::report("the price of the directory sync: work file, rename + directory fsync, ms", "ms",
                  plain_rewrite, "work file, rename alone", plain_rename, true);
    return 0;
}
