#pragma once
// The booth files' file-system layer: the system calls behind the fault
// seam, opens that never follow a link, whole-file locks shared by the
// nodes with a bounded wait, work files, whole-or-absent appends and a block
// line reader. What the bytes mean is app/booths/records.h.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/booths/codes.h"
#include "host/fd.h"

namespace booths::io {

using Fd = host::Fd;

// The line end the booth files are written with.
inline constexpr std::string_view line_end = "\r\n";

// Each wrapper fails as the system call would, errno set, and also when the
// test seam says so. open_file never follows a symbolic link (nor creates a
// file through a dangling one), never waits on a FIFO and refuses anything
// but a regular file, so a link or a device planted at a booth file's name
// is never read or written through.
Fd open_file(std::string_view path, int flags);
bool write_all(const Fd& fd, std::string_view path, std::string_view data);
// Overwrites bytes at offset with one write; false unless all went.
bool write_at(const Fd& fd, std::string_view path, std::uint64_t offset, std::string_view data);
bool sync(const Fd& fd, std::string_view path);
// fdatasync: the data and what is needed to read it back, not the times.
bool sync_data(const Fd& fd, std::string_view path);
// Cuts the file to size, where the crash recorder sees it; errno kept.
void cut_to(const Fd& fd, off_t size);
// keep_existing: fails (EEXIST) rather than replace a file at to.
bool rename_over(std::string_view from, std::string_view to, bool keep_existing = false);
bool remove_file(std::string_view path);
bool exists(std::string_view path);
// fsync of the working directory (or of one below it), so the creations,
// renames and removals made in it so far last; false (errno set) when they
// may not.
[[nodiscard]] bool sync_directory(std::string_view directory = ".");
// The file's bytes from where fd stands, at most limit of them, read
// straight (the fault seam does not apply); nullopt when a read fails.
std::optional<std::string> read_up_to(const Fd& fd, std::size_t limit);

// Opens path and waits for an OFD write lock on the whole file. When another
// node replaced or removed the file while this one waited, it opens again,
// so the lock held is always on the file the name stands for now. The wait
// ends without the lock (empty, errno EINTR) once the caller has hung up or
// a hang-up signal came, and after 30 seconds (ETIMEDOUT): the operation
// then fails with its own code, and the door ends at its next key wait.
// A votes file's writers first wait their turn in the queue
// (app/booths/lock_queue.h) on a local file system with the locks in force, so
// they take its lock in the order they asked; the 30 seconds cover both.
Fd open_locked(std::string_view path, int flags);

// Opens a regular file for reading, never through a symbolic link nor into
// a FIFO, and waits for an OFD read lock as open_locked does, so no node's
// append or rewrite is half done while the holder reads it.
Fd open_shared(std::string_view path);

// Opens a file to read without holding its lock, for reads that a half-done
// append or change cannot mislead, or whose result is checked again under
// the write lock: a long scan under a read lock would keep the writers of a
// busy booth waiting while the readers' locks overlap. A local file system
// shows every finished write to the read as it is; on a network file
// system a read lock is taken and let go at once first, since the client
// revalidates its cache there.
Fd open_settled(std::string_view path);

// Lets go of the lock held on fd, the file staying open.
void let_go(const Fd& fd);

// Whether fd's file is on a network file system (NFS, SMB, Ceph, 9P, AFS,
// FUSE, which GlusterFS and sshfs use, and the cluster file systems GFS2,
// OCFS2, Lustre and GPFS, whose locks go through a cluster lock manager):
// there a lock wait polls instead of blocking in the kernel. A blocked wait
// is a request to a daemon or a server that a signal interrupts
// (GlusterFS's client has hung on such interrupts) and a dead server never
// answers, which leaves a process that neither the door's timer nor kill -9
// ends.
bool on_network_fs(const Fd& fd);
// The same, for a file system's type as statfs gives it (f_type).
bool network_fs_type(unsigned long type);

// Appends text with one write, so lines from other nodes never interleave,
// on a file the caller holds the lock of: whole or not at all, and on disk
// (fdatasync, and the directory for a file that was empty) before it
// returns true. A write cut short, failed or not synced is undone by
// cutting the file back to its length before, and a file that ends
// mid-line gets its line end first.
//
// A file that ends in NULs (an earlier append whose size reached the disk
// before its bytes, as ext4 may leave it after a power cut) is first cut
// back to its last whole record, and that is logged (cut_damaged_end).
struct Appending {
    std::size_t record_lines = 1; // the lines of one record
    bool durable = true;          // synced before true
    bool log_cut = true;          // false for the error log itself
};
inline constexpr Appending index_records{2, true, true};
inline constexpr Appending log_lines{1, false, false};
bool append(const Fd& fd, std::string_view path, std::string_view text, Appending how = {});

// False once a lock had to be done without (a file system without them).
bool locks_held();
// The errors of a file system that has no OFD locks (NFSv3, sshfs, some
// FUSE file systems). Such a refusal is logged once per session (the error
// log and the session log) and fails the operation with its own code,
// unless allow_unlocked (the setting LOCKS=BEST_EFFORT) lets it go on
// without the lock.
bool lock_refused(int error);
void allow_unlocked(bool allow);

// A work file a writer made; removed unless it was renamed into place.
class WorkFile {
  public:
    WorkFile(std::string_view name, Fd fd) : name_(name), fd_(std::move(fd)) {}
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;
    ~WorkFile();

    bool write(std::string_view data) { return write_all(fd_, name_, data); }
    // Flushed to disk, then renamed over target (or to it, keep_existing),
    // then the directory synced: true once the new name lasts. placed()
    // tells whether the rename was made, even when the sync then failed.
    bool replace(std::string_view target, bool keep_existing = false);
    bool placed() const { return placed_; }
    // Removes the work file now; false when it stays behind.
    bool discard();

  private:
    std::string_view name_;
    Fd fd_;
    bool placed_ = false;
};

// Creates a work file exclusively. The caller holds the lock that guards
// it, and only its holder ever makes, writes or renames that work file, so
// one that stands already was left by a node that died mid-write: it is
// removed, removed_stale logged, and the work file made anew. Empty when it
// cannot be created or the stale one not removed; a file system without
// locks leaves a standing one alone, since it may be another node's.
Fd create_work(std::string_view name, Code removed_stale);

// The hook of a rewrite, between its read and its replacing rename.
void run_rewrite_hook();

// Reads a file in large blocks and hands out its lines, each without its
// line end (LF or CR LF) and cut to a cap; the rest of a longer line is
// skipped. A last line without a line end that ends in a NUL is not handed
// out.
class LineReader {
  public:
    static constexpr std::size_t line_cap = 256;

    LineReader(const Fd& fd, std::string_view path);
    // nullopt at the end of the file or on a read error (then failed()).
    std::optional<std::string_view> next() {
        const char* start = block_.data() + pos_;
        const void* found = pos_ < end_ ? std::memchr(start, '\n', end_ - pos_) : nullptr;
        if (found == nullptr) return next_across_blocks();
        std::string_view line(start,
                              static_cast<std::size_t>(static_cast<const char*>(found) - start));
        pos_ += line.size() + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line.substr(0, line_cap);
    }
    bool failed() const { return failed_; }
    // Bytes of the file handed out so far, line ends included.
    std::uint64_t consumed() const { return block_start_ + pos_; }

  private:
    bool fill();
    std::optional<std::string_view> next_across_blocks();

    int fd_;
    std::string path_;
    std::vector<char> block_;
    std::uint64_t block_start_ = 0; // where in the file block_ begins
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool failed_ = false;
    bool at_end_ = false;
    std::string long_line_;
};

// A file's bytes in large blocks, for scans that split lines themselves.
class BlockReader {
  public:
    BlockReader(const Fd& fd, std::string_view path);
    // The next block; empty at the end of the file or on a read error (then failed()).
    std::string_view next();
    bool failed() const { return failed_; }

  private:
    int fd_;
    std::string path_;
    std::vector<char> block_;
    bool failed_ = false;
};

} // namespace booths::io

namespace booths::fault_seam {

enum class Op { open, read, write, sync, rename, remove, lock };
// Every later call of op on path fails with EIO until clear_faults.
void fail(Op op, std::string_view path);
// Every wrapped call of the file layer counts, from 1 after clear_faults.
// The nth one fails with error; persistent: every later one as well. The
// error short_write makes a write store half its bytes and report that
// much (a full disk's first sign), later calls then failing with ENOSPC.
inline constexpr int short_write = -1;
// The error crash kills the process (SIGKILL) just before the nth call.
inline constexpr int crash = -2;
void fail_call(int nth, int error, bool persistent = false);
int calls_made();
void clear_faults();
// How long a lock is waited for (30 s unless set).
void set_lock_wait(std::chrono::milliseconds limit);
void reset_lock_wait();
// Runs inside each rewrite with its locks held, after the read and before the
// new file replaces the old one. nullptr: none.
void set_rewrite_hook(void (*hook)());
// Every booth file counts as on a network file system (true) or as its
// file system says (false): lock waits poll, reads take their lock first.
void treat_as_network(bool network);

// What the file layer did to the directory, call by call, for the
// crash-state tests: every change made and every sync, in order. Inodes
// are the files' st_ino as they were at the call.
struct FsCall {
    enum class Kind { create, write, truncate, sync_file, rename, remove, sync_directory };
    Kind kind;
    std::string name;         // create, remove, rename (its source)
    std::string target;       // rename
    std::uint64_t inode = 0;  // create, write, truncate, sync_file
    std::uint64_t offset = 0; // write: where it landed; truncate: the size left
    std::string bytes;        // write
};
// Records into `into` from now on; nullptr stops.
void record_calls(std::vector<FsCall>* into);

// As fail, with the error given.
void fail_with(Op op, std::string_view path, int error);

} // namespace booths::fault_seam
