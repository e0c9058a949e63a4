#include "app/booths/io.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>

#include "app/booths/caller.h"
#include "app/booths/lock_queue.h"
#include "door/orb.h"
#include "door/session/session_log.h"
#include "host/clock.h"
#include "host/fd.h"
#include "host/signals.h"

namespace booths {

namespace {

struct Fault {
    fault_seam::Op op;
    std::string path;
    int error = EIO;
};
std::vector<Fault> faults;
void (*rewrite_hook)() = nullptr;

struct CallFault {
    int nth = 0; // 0: none planned
    int error = 0;
    bool persistent = false;
};
CallFault call_fault;
int calls = 0;
std::vector<fault_seam::FsCall>* recording = nullptr;

// Set once a lock could not be taken for want of support in the file
// system and LOCKS=BEST_EFFORT let the operation go on: the files are then
// unlocked, and a work file that stands may be another node's live one.
bool unlocked = false;
bool best_effort = false;
bool refusal_told = false;
bool network_always = false;

using Kind = fault_seam::FsCall::Kind;

std::uint64_t inode_of(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_ino) : 0;
}

void note(Kind kind, std::string_view name, std::uint64_t inode = 0, std::uint64_t offset = 0,
          std::string_view bytes = {}, std::string_view target = {}) {
    if (recording != nullptr)
        recording->push_back(
            {kind, std::string(name), std::string(target), inode, offset, std::string(bytes)});
}

enum class Injected { no, failed, short_write };

// One wrapped system call about to be made: whether the seam fails it.
Injected inject(fault_seam::Op op, std::string_view path) {
    ++calls;
    for (const Fault& fault : faults) {
        if (fault.op == op && fault.path == path) {
            errno = fault.error;
            return Injected::failed;
        }
    }
    // The error log is left alone, so the line of each failure can be seen;
    // a node may still die at any of its calls.
    if (call_fault.nth == 0 || calls < call_fault.nth) return Injected::no;
    if (path == "error.log" && call_fault.error != fault_seam::crash) return Injected::no;
    if (calls > call_fault.nth && !call_fault.persistent) return Injected::no;
    if (call_fault.error == fault_seam::crash && calls == call_fault.nth)
        ::kill(::getpid(), SIGKILL);
    if (call_fault.error == fault_seam::crash) return Injected::no;
    if (call_fault.error == fault_seam::short_write) {
        if (calls == call_fault.nth && op == fault_seam::Op::write) return Injected::short_write;
        errno = ENOSPC;
        return calls == call_fault.nth ? Injected::no : Injected::failed;
    }
    errno = call_fault.error;
    return Injected::failed;
}

bool faulted(fault_seam::Op op, std::string_view path) {
    return inject(op, path) == Injected::failed;
}

} // namespace

namespace fault_seam {
void fail(Op op, std::string_view path) {
    faults.push_back({op, std::string(path)});
}
void fail_with(Op op, std::string_view path, int error) {
    faults.push_back({op, std::string(path), error});
}
void fail_call(int nth, int error, bool persistent) {
    call_fault = {calls + nth, error, persistent};
}
int calls_made() {
    return calls;
}
void clear_faults() {
    faults.clear();
    call_fault = {};
    calls = 0;
    refusal_told = false;
    unlocked = false;
    network_always = false;
}
void set_rewrite_hook(void (*hook)()) {
    rewrite_hook = hook;
}
void record_calls(std::vector<FsCall>* into) {
    recording = into;
}
} // namespace fault_seam

namespace {

// How long a node waits for another's lock before its operation fails: a
// live holder lets go within milliseconds, so a longer wait means a holder
// that hangs.
constexpr host::Millis lock_wait_limit{30'000};
host::Millis lock_wait = lock_wait_limit;

void wake(int) {}

// While this thread waits for a lock, SIGALRM (aimed at it alone, without
// SA_RESTART) wakes the wait every 200 ms to look at the caller and the
// clock; SIGHUP and SIGTERM wake it at once.
class WaitTicks {
  public:
    WaitTicks() {
        struct sigevent event {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = SIGALRM;
        event._sigev_un._tid = ::gettid(); // sigev_notify_thread_id, which glibc 2.36 does not name
        armed_ = ::timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
        const itimerspec every{{0, 200'000'000}, {0, 200'000'000}};
        if (armed_) ::timer_settime(timer_, 0, &every, nullptr);
    }
    // A tick already on its way is taken here, before the old action is back.
    ~WaitTicks() {
        const int error = errno; // the wait's answer
        if (armed_) ::timer_delete(timer_);
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        sigset_t kept;
        ::pthread_sigmask(SIG_BLOCK, &alarm, &kept);
        const timespec now{};
        while (::sigtimedwait(&alarm, nullptr, &now) == SIGALRM) {
        }
        alarm_.restore();
        ::pthread_sigmask(SIG_SETMASK, &kept, nullptr);
        errno = error;
    }
    WaitTicks(const WaitTicks&) = delete;
    WaitTicks& operator=(const WaitTicks&) = delete;

  private:
    host::ScopedSignalAction alarm_{SIGALRM, wake, 0};
    timer_t timer_{};
    bool armed_ = false;
};

} // namespace

namespace fault_seam {
void set_lock_wait(host::Millis limit) {
    lock_wait = limit;
}
void reset_lock_wait() {
    lock_wait = lock_wait_limit;
}
void treat_as_network(bool network) {
    network_always = network;
}
} // namespace fault_seam

namespace io {

using fault_seam::Op;

constexpr int stale_retries = 5;

Fd open_file(std::string_view path, int flags) {
    const std::string name(path);
    const bool creates = recording != nullptr && (flags & O_CREAT) != 0 && !exists(path);
    int fd;
    // A network file system answers ESTALE for a name another client has
    // just renamed over, and GlusterFS EEXIST to a create (without O_EXCL)
    // that another client's create beat; looking the name up again finds
    // the file.
    const auto lost_race = [flags](int error) {
        return error == ESTALE || (error == EEXIST && (flags & O_EXCL) == 0);
    };
    int stale = 0;
    do {
        fd = host::retry_interrupted([&] {
            return faulted(Op::open, path)
                       ? -1
                       : ::open(name.c_str(),
                                flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
        });
    } while (fd < 0 && lost_race(errno) && ++stale <= stale_retries);
    Fd file{fd};
    struct stat info {};
    if (file && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return Fd{};
    }
    if (file && creates) note(Kind::create, path, static_cast<std::uint64_t>(info.st_ino));
    return file;
}

namespace {

// Where the next write of fd lands.
std::uint64_t write_offset(int fd) {
    struct stat info {};
    if ((::fcntl(fd, F_GETFL) & O_APPEND) != 0)
        return ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

ssize_t noted_write(const Fd& fd, std::string_view data) {
    const std::uint64_t offset = recording != nullptr ? write_offset(fd.get()) : 0;
    const ssize_t written = ::write(fd.get(), data.data(), data.size());
    if (written > 0)
        note(Kind::write, {}, inode_of(fd.get()), offset,
             data.substr(0, static_cast<std::size_t>(written)));
    return written;
}

// One write as the seam lets it happen: -1 with errno, or the bytes stored.
ssize_t seamed_write(const Fd& fd, std::string_view path, std::string_view data) {
    switch (inject(Op::write, path)) {
    case Injected::failed:
        return -1;
    case Injected::short_write:
        if (data.size() < 2) break;
        return noted_write(fd, data.substr(0, data.size() / 2));
    case Injected::no:
        break;
    }
    return noted_write(fd, data);
}

} // namespace

void cut_to(const Fd& fd, off_t size) {
    const int error = errno;
    if (host::retry_interrupted([&] { return ::ftruncate(fd.get(), size); }) == 0)
        note(Kind::truncate, {}, inode_of(fd.get()), static_cast<std::uint64_t>(size));
    errno = error;
}

bool write_all(const Fd& fd, std::string_view path, std::string_view data) {
    return host::write_all_through(
        [&](std::string_view rest) { return seamed_write(fd, path, rest); }, data);
}

namespace {

// What a file whose last line lost its line end (edited by hand, say) needs
// before the next record, so the record is not glued onto that line.
std::string_view missing_line_end(const Fd& fd, off_t size) {
    char last = '\n';
    if (size <= 0 || ::pread(fd.get(), &last, 1, size - 1) != 1) return {};
    return last == '\n' ? std::string_view() : last == '\r' ? line_end.substr(1) : line_end;
}

// Cuts a failed append off again; errno is the append's.
void undo_append(const Fd& fd, off_t before) {
    struct stat now {};
    if (::fstat(fd.get(), &now) == 0 && now.st_size > before) cut_to(fd, before);
}

constexpr std::size_t tail_block = 4096;

// Just after the last byte before `end` that `last` finds in a block (it
// gives that byte, or nullptr), read a block at a time from the end; 0 when
// there is none; -1 when a read fails.
template <typename Last> off_t after_last(const Fd& fd, off_t end, Last last) {
    char block[tail_block];
    while (end > 0) {
        const off_t start = end > static_cast<off_t>(tail_block) ? end - tail_block : 0;
        const auto size = static_cast<std::size_t>(end - start);
        if (::pread(fd.get(), block, size, start) != end - start) return -1;
        if (const char* found = last(block, size)) return start + (found - block) + 1;
        end = start;
    }
    return 0;
}

// Where the bytes before `end` stop being NULs; -1 when a read fails.
off_t before_nuls(const Fd& fd, off_t end) {
    return after_last(fd, end, [](const char* block, std::size_t size) -> const char* {
        while (size > 0)
            if (block[--size] != '\0') return block + size;
        return nullptr;
    });
}

// Just after the last line end before `end`, 0 when there is none; -1 when
// a read fails.
off_t after_line_end(const Fd& fd, off_t end) {
    return after_last(fd, end, [](const char* block, std::size_t size) {
        return static_cast<const char*>(::memrchr(block, '\n', size));
    });
}

// The line ends in the first `end` bytes; -1 when a read fails.
off_t lines_before(const Fd& fd, off_t end) {
    std::vector<char> block(std::size_t{1} << 16);
    off_t lines = 0;
    for (off_t at = 0; at < end;) {
        const auto want = static_cast<std::size_t>(std::min<off_t>(end - at, block.size()));
        const ssize_t got = ::pread(fd.get(), block.data(), want, at);
        if (got <= 0) return -1;
        lines += std::count(block.data(), block.data() + got, '\n');
        at += got;
    }
    return lines;
}

// Where a file whose end is a run of NULs (an append whose size reached the
// disk before its bytes) keeps its last whole record: the NULs go, the line
// they end, and in a file of two-line records an odd line. size when the
// end is sound; -1 when a read fails.
off_t whole_records_end(const Fd& fd, off_t size, std::size_t record_lines) {
    const off_t kept = before_nuls(fd, size);
    if (kept < 0 || kept == size) return kept;
    off_t end = after_line_end(fd, kept);
    if (end <= 0 || record_lines < 2) return end;
    const off_t lines = lines_before(fd, end);
    if (lines < 0) return -1;
    if (lines % static_cast<off_t>(record_lines) != 0) end = after_line_end(fd, end - 1);
    return end;
}

} // namespace

bool append(const Fd& fd, std::string_view path, std::string_view text, Appending how) {
    struct stat before {};
    if (::fstat(fd.get(), &before) != 0) return false;
    const off_t whole = whole_records_end(fd, before.st_size, how.record_lines);
    if (whole < 0) return false;
    if (whole < before.st_size) {
        cut_to(fd, whole);
        if (how.log_cut) log_error(Code::cut_damaged_end, path);
        before.st_size = whole;
    }
    std::string joined;
    std::string_view data = text;
    if (const std::string_view end = missing_line_end(fd, before.st_size); !end.empty()) {
        joined = std::string(end) + std::string(text);
        data = joined;
    }
    const ssize_t written = host::retry_interrupted([&] { return seamed_write(fd, path, data); });
    // On disk before the caller is told: the data, and the name of a file
    // this append is the first to fill (its creator may not have synced it).
    if (written == static_cast<ssize_t>(data.size()) &&
        (!how.durable || (sync_data(fd, path) && (before.st_size > 0 || sync_directory()))))
        return true;
    // Other nodes append behind the same lock only, so the tail is ours. A
    // rest written by a second call would no longer be one write.
    if (written >= 0 && written != static_cast<ssize_t>(data.size())) errno = ENOSPC;
    undo_append(fd, before.st_size);
    return false;
}

bool sync(const Fd& fd, std::string_view path) {
    if (host::retry_interrupted([&] { return faulted(Op::sync, path) ? -1 : ::fsync(fd.get()); }) !=
        0)
        return false;
    note(Kind::sync_file, path, inode_of(fd.get()));
    return true;
}

bool write_at(const Fd& fd, std::string_view path, std::uint64_t offset, std::string_view data) {
    const ssize_t written = host::retry_interrupted([&] {
        return faulted(Op::write, path)
                   ? -1
                   : ::pwrite(fd.get(), data.data(), data.size(), static_cast<off_t>(offset));
    });
    if (written != static_cast<ssize_t>(data.size())) {
        if (written >= 0) errno = EIO;
        return false;
    }
    note(Kind::write, path, inode_of(fd.get()), offset, data);
    return true;
}

bool sync_data(const Fd& fd, std::string_view path) {
    if (host::retry_interrupted(
            [&] { return faulted(Op::sync, path) ? -1 : ::fdatasync(fd.get()); }) != 0)
        return false;
    note(Kind::sync_file, path, inode_of(fd.get()));
    return true;
}

namespace {

bool rename_faulted(std::string_view from, std::string_view to) {
    if (faulted(Op::rename, from)) return true;
    for (const Fault& fault : faults) {
        if (fault.op == Op::rename && fault.path == to) {
            errno = EIO;
            return true;
        }
    }
    return false;
}

// RENAME_NOREPLACE where the file system has it; elsewhere the caller's lock
// is the only guard, and a plain rename does.
int rename_exclusive(const char* from, const char* to) {
    const int done = ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    if (done == 0 || (errno != EINVAL && errno != ENOSYS)) return done;
    return ::rename(from, to);
}

} // namespace

bool rename_over(std::string_view from, std::string_view to, bool keep_existing) {
    const std::string source(from);
    const std::string target(to);
    const int done = host::retry_interrupted([&] {
        if (rename_faulted(from, to)) return -1;
        return keep_existing ? rename_exclusive(source.c_str(), target.c_str())
                             : ::rename(source.c_str(), target.c_str());
    });
    if (done != 0) return false;
    note(Kind::rename, from, 0, 0, {}, to);
    return true;
}

bool remove_file(std::string_view path) {
    const std::string name(path);
    if (host::retry_interrupted(
            [&] { return faulted(Op::remove, path) ? -1 : ::unlink(name.c_str()); }) != 0)
        return false;
    note(Kind::remove, path);
    return true;
}

bool exists(std::string_view path) {
    struct stat info {};
    return ::lstat(std::string(path).c_str(), &info) == 0;
}

bool sync_directory(std::string_view directory) {
    const std::string name(directory);
    const Fd dir{host::retry_interrupted([&] {
        return faulted(Op::open, directory)
                   ? -1
                   : ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    })};
    if (!dir) return false;
    if (host::retry_interrupted(
            [&] { return faulted(Op::sync, directory) ? -1 : ::fsync(dir.get()); }) != 0)
        return false;
    note(Kind::sync_directory, directory);
    return true;
}

std::optional<std::string> read_up_to(const Fd& fd, std::size_t limit) {
    std::string bytes(limit, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = host::retry_interrupted(
            [&] { return ::read(fd.get(), bytes.data() + got, bytes.size() - got); });
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

namespace {

// Said once per session, in the error log and the session log.
void tell_refusal(std::string_view path, int error) {
    if (refusal_told) return;
    refusal_told = true;
    log_error(best_effort ? Code::locks_missing : Code::locks_refused, path);
    std::string note = "the file system refuses locks on " + std::string(path) + " (" +
                       std::strerror(error) + "): booth files ";
    note += best_effort ? "used without locks (LOCKS=BEST_EFFORT)" : "left alone";
    door::log_session_note(note);
}

// A file system without these locks: the operation fails, errno kept,
// unless LOCKS=BEST_EFFORT lets it go on with the file unlocked.
bool without_locks(int error, std::string_view path) {
    if (!lock_refused(error)) {
        errno = error;
        return false;
    }
    tell_refusal(path, error);
    unlocked = unlocked || best_effort;
    errno = error;
    return best_effort;
}

// Between two tries of a lock wait: whether to go on waiting (false: errno
// EINTR once the caller is gone, a hang-up signal or a lost carrier, or
// ETIMEDOUT once the wait's limit has passed).
bool still_waiting(host::Millis start) {
    // A closed socket is only seen when the line is looked at; keys read
    // here wait for the next key read.
    OrbCommKeyPressed();
    if (host::hangup_signalled() || caller_gone()) {
        errno = EINTR;
        return false;
    }
    if (host::clock().since_start() - start >= lock_wait) {
        errno = ETIMEDOUT;
        return false;
    }
    return true;
}

// Waits in the kernel for the lock held by another node until it is
// granted, the caller is gone or the wait's limit (counted from start)
// passes: false, errno EINTR or ETIMEDOUT, or the lock call's own error.
bool blocked_wait(const Fd& fd, struct flock& lock, host::Millis start) {
    const WaitTicks ticks;
    for (;;) {
        if (::fcntl(fd.get(), F_OFD_SETLKW, &lock) == 0) return true;
        if (errno != EINTR || !still_waiting(start)) return false;
    }
}

// The same wait on a network file system: tries that never block, 1 ms
// apart at first, then twice as long each time up to 50 ms, so no lock
// request is left outstanding at the daemon or the server to be
// interrupted. A hang-up signal cuts the pause short.
bool poll_for_lock(const Fd& fd, struct flock& lock, std::string_view path, host::Millis start) {
    long pause_ns = 1'000'000;
    for (;;) {
        if (!still_waiting(start)) return false;
        const timespec pause{0, pause_ns};
        ::nanosleep(&pause, nullptr);
        pause_ns = std::min(2 * pause_ns, 50'000'000L);
        if (::fcntl(fd.get(), F_OFD_SETLK, &lock) == 0) return true;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return without_locks(errno, path);
    }
}

bool wait_for_lock(const Fd& fd, struct flock& lock, std::string_view path, host::Millis start) {
    if (on_network_fs(fd)) return poll_for_lock(fd, lock, path, start);
    return blocked_wait(fd, lock, start) || without_locks(errno, path);
}

// false: the lock could not be taken; a file system without these locks
// leaves the file unlocked, with the work files' exclusive names as guard.
bool lock_whole(const Fd& fd, std::string_view path, short type, host::Millis start) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    const bool failed = faulted(Op::lock, path);
    if (failed && errno != EINTR) return without_locks(errno, path);
    if (!failed && ::fcntl(fd.get(), F_OFD_SETLK, &lock) == 0) return true;
    if (!failed && errno != EAGAIN && errno != EACCES) return without_locks(errno, path);
    return wait_for_lock(fd, lock, path, start);
}

// A votes file's writers take turns through the queue (app/booths/lock_queue.h),
// where their wait blocks in the kernel: on a local file system, with the
// locks in force.
bool takes_turns(const Fd& fd, std::string_view path) {
    return path.ends_with(".vtd") && locks_held() && !best_effort && !on_network_fs(fd);
}

bool still_named(const Fd& fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd.get(), &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

Fd open_locked(std::string_view path, int flags) {
    const std::string name(path);
    const host::Millis start = host::clock().since_start();
    std::optional<lock_queue::Turn> turn;
    for (;;) {
        Fd fd = open_file(path, flags);
        if (!fd) return fd;
        if (!turn && takes_turns(fd, path)) {
            turn = lock_queue::wait_turn(path, [start](const Fd& queue, struct flock& lock) {
                return blocked_wait(queue, lock, start);
            });
            if (!turn) return Fd{};
        }
        if (!lock_whole(fd, path, F_WRLCK, start)) return Fd{};
        if (still_named(fd, name)) return fd;
    }
}

Fd open_shared(std::string_view path) {
    const std::string name(path);
    const host::Millis start = host::clock().since_start();
    for (;;) {
        Fd fd = open_file(path, O_RDONLY);
        if (!fd) return fd;
        if (!lock_whole(fd, path, F_RDLCK, start)) return Fd{};
        if (still_named(fd, name)) return fd;
    }
}

Fd open_settled(std::string_view path) {
    Fd fd = open_file(path, O_RDONLY);
    if (!fd || !on_network_fs(fd)) return fd;
    fd = open_shared(path);
    if (fd) let_go(fd);
    return fd;
}

void let_go(const Fd& fd) {
    struct flock unlock {};
    unlock.l_type = F_UNLCK;
    unlock.l_whence = SEEK_SET;
    if (locks_held()) ::fcntl(fd.get(), F_OFD_SETLK, &unlock);
}

namespace {
// Cluster file systems <linux/magic.h> does not name.
constexpr unsigned long gfs2_magic = 0x01161970;
constexpr unsigned long lustre_magic = 0x0BD00BD0;
constexpr unsigned long gpfs_magic = 0x47504653;
} // namespace

bool on_network_fs(const Fd& fd) {
    if (network_always) return true;
    struct statfs info {};
    return ::fstatfs(fd.get(), &info) == 0 &&
           network_fs_type(static_cast<unsigned long>(info.f_type));
}

bool network_fs_type(unsigned long type) {
    switch (type) {
    case FUSE_SUPER_MAGIC:
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case CEPH_SUPER_MAGIC:
    case V9FS_MAGIC:
    case AFS_SUPER_MAGIC:
    case AFS_FS_MAGIC:
    case CODA_SUPER_MAGIC:
    case gfs2_magic:
    case OCFS2_SUPER_MAGIC:
    case lustre_magic:
    case gpfs_magic:
        return true;
    default:
        return false;
    }
}

bool locks_held() {
    return !unlocked;
}

bool lock_refused(int error) {
    return error == EINVAL || error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS;
}

void allow_unlocked(bool allow) {
    best_effort = allow;
}

WorkFile::~WorkFile() {
    if (fd_ && !placed_) remove_file(name_);
}

bool WorkFile::replace(std::string_view target, bool keep_existing) {
    placed_ = sync(fd_, name_) && rename_over(name_, target, keep_existing);
    return placed_ && sync_directory();
}

bool WorkFile::discard() {
    fd_ = Fd{};
    return remove_file(name_);
}

Fd create_work(std::string_view name, Code removed_stale) {
    Fd fd = open_file(name, O_WRONLY | O_CREAT | O_EXCL);
    if (fd || errno != EEXIST || !locks_held()) return fd;
    if (!remove_file(name)) return fd;
    log_error(removed_stale);
    return open_file(name, O_WRONLY | O_CREAT | O_EXCL);
}

void run_rewrite_hook() {
    if (rewrite_hook != nullptr) rewrite_hook();
}

LineReader::LineReader(const Fd& fd, std::string_view path)
    : fd_(fd.get()), path_(path), block_(std::size_t{1} << 18) {}

bool LineReader::fill() {
    if (at_end_ || failed_) return false;
    const ssize_t got = host::retry_interrupted(
        [&] { return faulted(Op::read, path_) ? -1 : ::read(fd_, block_.data(), block_.size()); });
    if (got <= 0) {
        (got < 0 ? failed_ : at_end_) = true;
        return false;
    }
    block_start_ += end_;
    pos_ = 0;
    end_ = static_cast<std::size_t>(got);
    return true;
}

std::optional<std::string_view> LineReader::next_across_blocks() {
    long_line_.clear();
    bool spans = false;
    std::size_t total = 0;
    char last = 0;
    for (;;) {
        if (pos_ == end_ && !fill()) {
            // A last line without its end that ends in a NUL is a torn
            // append (app/booths/io.h): the next append cuts it, no reader sees it.
            if (failed_ || !spans || last == '\0') return std::nullopt;
            break;
        }
        const char* start = block_.data() + pos_;
        const auto* found = static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
        const std::size_t length = found ? static_cast<std::size_t>(found - start) : end_ - pos_;
        pos_ += length + (found ? 1 : 0);
        if (!spans && found) {
            std::string_view line(start, length);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            return line.substr(0, line_cap);
        }
        spans = true;
        total += length;
        if (length > 0) last = start[length - 1];
        // One byte beyond the cap is kept to see a CR that ends the line.
        const std::size_t room = line_cap + 1 - long_line_.size();
        long_line_.append(start, std::min(length, room));
        if (found) break;
    }
    if (last == '\r' && total == long_line_.size()) long_line_.pop_back();
    return std::string_view(long_line_).substr(0, line_cap);
}

BlockReader::BlockReader(const Fd& fd, std::string_view path)
    : fd_(fd.get()), path_(path), block_(std::size_t{1} << 18) {}

std::string_view BlockReader::next() {
    if (failed_) return {};
    const ssize_t got = host::retry_interrupted(
        [&] { return faulted(Op::read, path_) ? -1 : ::read(fd_, block_.data(), block_.size()); });
    if (got < 0) failed_ = true;
    return got > 0 ? std::string_view(block_.data(), static_cast<std::size_t>(got))
                   : std::string_view();
}

} // namespace io

} // namespace booths
