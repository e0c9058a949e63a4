#pragma once
// A first-come, first-served queue in front of a busy file's lock. When an
// OFD lock is let go Linux wakes every node that waits for it, and one that
// is already running (back from its own sync, say) takes it before the
// woken ones are scheduled, so under load a few nodes go round while others
// wait for seconds. In the queue each node waits for a lock of its own
// instead: a byte of the queue file that the node before it holds.
//
// The queue file "vtd.que" holds one ticket counter per region, a region
// for each file (by a hash of its name); the tickets are bytes far past
// its end that nobody writes. Its bytes matter to no one: a counter torn
// or garbled at worst gives two nodes the same ticket, and the second one
// then goes on without a place. The queue only orders the nodes; the
// file's own lock, taken after the turn comes, still excludes them, so a
// node that dies, or gives up, in the queue costs only fairness.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <fcntl.h>

#include "host/fd.h"

namespace booths::lock_queue {

inline constexpr std::string_view queue_file = "vtd.que";

// The door's lock wait on one of the queue file's bytes: bounded, ended by
// a hang-up; false (errno set) when it ended without the lock.
using Wait = std::function<bool(const host::Fd& queue, struct flock& lock)>;

// A place in the queue, held until the node has taken the file's own lock:
// the next node's wait then overlaps this node's hold of that lock, and the
// next node is the only writer that waits for it in the kernel.
class Turn {
  public:
    Turn() = default; // no place: the queue file could not be used
    explicit Turn(host::Fd queue) : queue_(std::move(queue)) {}
    bool placed() const { return static_cast<bool>(queue_); }

  private:
    host::Fd queue_; // holds the ticket's byte until it is closed
};

// Waits until every node that asked for path's lock before this one has
// taken it (or left the queue). nullopt when the wait ended first (errno
// as wait left it); a Turn without a place when the queue file cannot be
// opened or locked, or the ticket is taken already: the caller then waits
// for the lock as it would without the queue.
std::optional<Turn> wait_turn(std::string_view path, const Wait& wait);

// For the tests: the region of path and the queue file's byte for ticket.
std::uint64_t region_of(std::string_view path);
off_t counter_at(std::uint64_t region);
off_t ticket_byte(std::uint64_t region, std::uint64_t ticket);

} // namespace booths::lock_queue
