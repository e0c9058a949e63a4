/*
 * Tries two directory paths against each other and prints a line for each check, then a verdict.
 * run builds a Paths and walks the checks table in order; a check returns nullopt when it passes,
 * or the reason as text. The first check leaves behind the lock file that the second opens, and
 * its failure ends the walk. Two checks fork a child that works through the second path while the
 * parent uses the first, and the child reports by its exit status alone.
 */
#include "app/admin/fscheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "app/booths/io.h"
#include "host/fd.h"

namespace fscheck {

namespace {

namespace io = booths::io;

// The check's own files in the booth directory, never a booth file's name.
constexpr std::string_view lock_file = "fscheck-lock.tmp";
constexpr std::string_view append_file = "fscheck-append.tmp";
constexpr std::string_view rename_file = "fscheck-rename.tmp";
constexpr std::string_view rename_work = "fscheck-work.tmp";
constexpr int rounds = 50;

struct Paths {
    std::string a, b;
    std::string in_a(std::string_view name) const { return a + "/" + std::string(name); }
    std::string in_b(std::string_view name) const { return b + "/" + std::string(name); }
};

// Why a check failed; nullopt when it passed.
using Outcome = std::optional<std::string>;

// Adds the system's reason when errno is set, as in "cannot write in /mnt/a: Permission denied". A
// successful call does not clear errno, so the checks zero it first, or an old error would be
// named.
std::string failure(std::string_view what) {
    return std::string(what) + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
}

std::optional<std::string> read_all(const std::string& path) {
    const io::Fd fd = io::open_file(path, O_RDONLY);
    if (!fd) return std::nullopt;
    return io::read_up_to(fd, std::size_t{1} << 20);
}

// O_TRUNC empties a file left by an earlier run, so old bytes cannot trail the new text.
bool write_new(const std::string& path, std::string_view text) {
    const io::Fd fd = io::open_file(path, O_WRONLY | O_CREAT | O_TRUNC);
    return fd && io::write_all(fd, path, text) && io::sync(fd, path);
}

// Runs body in a child and returns its exit status (0: it passed).
int in_child(int (*body)(const Paths&), const Paths& paths) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body(paths));
    int status = 0;
    host::retry_interrupted([&] { return ::waitpid(child, &status, 0); });
    // A child ended by a signal gives 100, which try_lock_through_b never returns, so its caller
    // sees an error and not a lock granted or refused.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// The marker holds this process's number, such as "4182", so a lock file left elsewhere by another
// run is unlikely to match. The file stays afterwards, because locks_exclude opens it without
// O_CREAT.
Outcome same_directory(const Paths& paths) {
    errno = 0;
    const std::string marker = std::to_string(::getpid()) + "\n";
    if (!write_new(paths.in_a(lock_file), marker)) return failure("cannot write in " + paths.a);
    const auto seen = read_all(paths.in_b(lock_file));
    if (!seen) return failure("a file made through the first path is not found through the second");
    if (*seen != marker) return std::string("the second path shows other bytes");
    return std::nullopt;
}

// The child: the lock through the second path must be refused while the
// parent holds it through the first. 0: refused; 1: granted; 2: error.
int try_lock_through_b(const Paths& paths) {
    // Opened anew because an OFD lock belongs to the open file description: the descriptor
    // inherited from the parent shares the parent's lock, and no conflict would show.
    const io::Fd fd = io::open_file(paths.in_b(lock_file), O_RDWR);
    if (!fd) return 2;
    // Zeroed, so l_start and l_len cover the whole file and l_pid is 0, as the OFD commands
    // require.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_OFD_SETLK, &lock) == 0) return 1;
    return errno == EAGAIN || errno == EACCES ? 0 : 2;
}

// fd stays open until the child has answered; closing it earlier would drop the lock and the child
// would be granted its own.
Outcome locks_exclude(const Paths& paths) {
    errno = 0;
    const io::Fd fd = io::open_file(paths.in_a(lock_file), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (!fd || ::fcntl(fd.get(), F_OFD_SETLK, &lock) != 0)
        return failure("no OFD lock through the first path");
    switch (in_child(try_lock_through_b, paths)) {
    case 0:
        return std::nullopt;
    case 1:
        // The child's errno does not reach the parent, so it is cleared to keep an unrelated
        // reason out of the message.
        errno = 0;
        return failure("a lock held through the first path is granted through the second");
    default:
        errno = 0;
        return failure("no OFD lock through the second path");
    }
}

// Side A's round 3 is "A3AAA", its round 17 just "A17", as 17 % 17 is 0. Side and round fix the
// whole line, so appends_whole can rebuild and compare it.
std::string line_of(char side, int round) {
    // Lines of different lengths, so a torn or overlapping append shows.
    return std::string(1, side) + std::to_string(round) + std::string(round % 17, side) + "\r\n";
}

// Locks anew for every line, so that the two sides can take turns instead of one writing all its
// lines under a single lock.
int append_side(const std::string& dir, char side) {
    const std::string path = dir + "/" + std::string(append_file);
    for (int round = 0; round < rounds; ++round) {
        const io::Fd fd = io::open_locked(path, O_RDWR | O_APPEND | O_CREAT);
        if (!fd || !io::append(fd, path, line_of(side, round))) return 1;
    }
    return 0;
}

int append_through_b(const Paths& paths) {
    return append_side(paths.b, 'B');
}

// Both sides append at once, each under the lock: every line whole, each
// side's in its order, seen alike through both paths.
Outcome appends_whole(const Paths& paths) {
    errno = 0;
    // Removed before the fork, since lines from an earlier run would be counted with this one's.
    io::remove_file(paths.in_a(append_file));
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(append_through_b(paths));
    const int mine = append_side(paths.a, 'A');
    int status = 0;
    host::retry_interrupted([&] { return ::waitpid(child, &status, 0); });
    if (mine != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return failure("an append under the lock failed");
    const auto through_a = read_all(paths.in_a(append_file));
    const auto through_b = read_all(paths.in_b(append_file));
    if (!through_a || !through_b) return failure("the appended file cannot be read back");
    if (*through_a != *through_b) return std::string("the two paths show different bytes");
    // The round due next from A and from B. The sides may mix freely, as in A0, B0, B1, A1, but A2
    // before A1 fails.
    std::array<int, 2> next{0, 0};
    std::string_view rest = *through_a;
    while (!rest.empty()) {
        const int side = rest.front() == 'A' ? 0 : rest.front() == 'B' ? 1 : -1;
        const std::string expected = side < 0 ? std::string() : line_of(rest.front(), next[side]);
        if (side < 0 || !rest.starts_with(expected))
            return std::string("a line is torn or out of order");
        rest.remove_prefix(expected.size());
        ++next[side];
    }
    // Lines lost at the end leave no gap for the loop to notice, so the totals are compared too.
    if (next[0] != rounds || next[1] != rounds) return std::string("lines are missing");
    return std::nullopt;
}

// A file replaced by a rename through the first path is read anew through
// the second at once.
Outcome renames_seen(const Paths& paths) {
    for (int round = 0; round < rounds; ++round) {
        errno = 0;
        const std::string text = "round " + std::to_string(round) + "\r\n";
        if (!write_new(paths.in_a(rename_work), text) ||
            !io::rename_over(paths.in_a(rename_work), paths.in_a(rename_file)))
            return failure("a rename through the first path failed");
        const auto seen = read_all(paths.in_b(rename_file));
        if (!seen) return failure("the renamed file cannot be opened through the second path");
        if (*seen != text) return std::string("the second path still shows the file replaced");
    }
    return std::nullopt;
}

// One side appends under the lock; the other, once it has the lock,
// reads the line.
Outcome read_after_lock(const Paths& paths) {
    io::remove_file(paths.in_a(append_file));
    for (int round = 0; round < rounds; ++round) {
        errno = 0;
        // Even rounds write through the first path and read through the second, odd rounds the
        // reverse.
        const bool from_a = round % 2 == 0;
        const std::string writer = from_a ? paths.in_a(append_file) : paths.in_b(append_file);
        const std::string reader = from_a ? paths.in_b(append_file) : paths.in_a(append_file);
        const std::string line = line_of(from_a ? 'A' : 'B', round);
        {
            // The block closes the writer's descriptor, and the lock with it, before the reader
            // asks for its own.
            const io::Fd fd = io::open_locked(writer, O_RDWR | O_APPEND | O_CREAT);
            if (!fd || !io::append(fd, writer, line)) return failure("an append failed");
        }
        const io::Fd fd = io::open_shared(reader);
        if (!fd) return failure("no shared lock through the other path");
        const auto bytes = io::read_up_to(fd, std::size_t{1} << 20);
        if (!bytes || !bytes->ends_with(line))
            return std::string("a read under the lock missed the other side's last append");
    }
    return std::nullopt;
}

struct Check {
    const char* name;
    Outcome (*run)(const Paths&);
};
// run knows the first check by its address in this table, so same_directory has to stay at the
// head.
constexpr std::array<Check, 5> checks{{
    {"both paths lead to one directory", same_directory},
    {"locks exclude across the two paths", locks_exclude},
    {"appends from both sides are whole", appends_whole},
    {"a rename is seen through the other path", renames_seen},
    {"a read under the lock sees the other side's write", read_after_lock},
}};

// Runs after an early stop too. The first path is enough, as nothing is written through the second
// until same_directory has passed.
void clean_up(const Paths& paths) {
    for (const std::string_view name : {lock_file, append_file, rename_file, rename_work})
        io::remove_file(paths.in_a(name));
}

bool is_directory(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

int run(int argc, char** argv) {
    // argv[0] is DIR_A here, not the program's name; the count is tested first, so no missing word
    // is read.
    if (argc != 2 || !is_directory(argv[0]) || !is_directory(argv[1])) {
        std::fprintf(stderr, "usage: pollwick fscheck DIR_A DIR_B (two paths to one directory)\n");
        return 2;
    }
    const Paths paths{argv[0], argv[1]};
    int failed = 0;
    for (const Check& check : checks) {
        const Outcome outcome = check.run(paths);
        if (outcome) ++failed;
        std::printf("%s  %s%s%s\n", outcome ? "FAIL" : "ok  ", check.name, outcome ? ": " : "",
                    outcome ? outcome->c_str() : "");
        // The later checks mean nothing without one directory.
        if (outcome && &check == &checks[0]) break;
    }
    clean_up(paths);
    if (failed == 0)
        std::printf("fscheck: the nodes may share this directory through both paths\n");
    else
        std::printf("fscheck: do not share this directory this way (%d check%s failed)\n", failed,
                    failed == 1 ? "" : "s");
    return failed == 0 ? 0 : 1;
}

} // namespace fscheck
