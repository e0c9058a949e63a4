// The writers of a votes file take its lock in the order they asked for it;
// one that dies or gives up in the queue lets the next one up; a damaged
// queue file costs the order, never the exclusion.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "app/booths/io.h"
#include "app/booths/lock_queue.h"
#include "booth_dir.h"
#include "host/signals.h"

namespace booth_test {
namespace {

namespace io = booths::io;
namespace queue = booths::lock_queue;

constexpr const char* votes = "Meetingb.vtd";
const std::string queue_name(queue::queue_file);

// What the next node started appends once it has the votes file's lock.
std::string next_line;

int append_in_turn() {
    host::install_signal_handlers();
    const io::Fd fd = io::open_locked(votes, O_RDWR | O_APPEND);
    if (!fd) return errno == EINTR ? 2 : 1;
    return io::append(fd, votes, next_line) ? 0 : 3;
}

// The file whose lock the node waits for, asleep in the kernel (its
// system call and descriptor, from /proc); empty while it waits for none.
std::string waits_for(pid_t node) {
    const std::string proc = "/proc/" + std::to_string(node);
    std::ifstream call(proc + "/syscall");
    long number = -1;
    std::string fd, command;
    if (!(call >> number >> fd >> command) || number != SYS_fcntl ||
        std::stol(command, nullptr, 16) != F_OFD_SETLKW)
        return {};
    std::error_code error;
    const auto file = std::filesystem::read_symlink(
        proc + "/fd/" + std::to_string(std::stol(fd, nullptr, 16)), error);
    return error ? std::string() : file.filename().string();
}

void wait_until_waiting(pid_t node, const std::string& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waits_for(node) != file && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(waits_for(node), file);
}

class LockQueue : public BoothDir {
  protected:
    void SetUp() override {
        BoothDir::SetUp();
        make_booth("Meetingb");
        write(votes, "");
        held_ = io::open_locked(votes, O_RDWR);
        ASSERT_TRUE(held_);
    }
    void TearDown() override {
        for (const pid_t node : nodes_) {
            ::kill(node, SIGKILL);
            finish_node(node);
        }
        io::allow_unlocked(false);
        BoothDir::TearDown();
    }
    // A node that appends `line`, started once the one before waits.
    pid_t queue_node(const std::string& line) {
        next_line = line + "\r\n";
        nodes_.push_back(start_node(append_in_turn));
        return nodes_.back();
    }
    int finish(pid_t node) {
        std::erase(nodes_, node);
        return finish_node(node);
    }
    // A, waiting for the lock itself, then B and C in the queue.
    void line_up_three() {
        a_ = queue_node("1Ann");
        wait_until_waiting(a_, votes);
        b_ = queue_node("2Bob");
        wait_until_waiting(b_, queue_name);
        c_ = queue_node("3Cy");
        wait_until_waiting(c_, queue_name);
    }
    io::Fd held_;
    std::vector<pid_t> nodes_;
    pid_t a_ = -1, b_ = -1, c_ = -1;
};

TEST_F(LockQueue, WritersTakeTheLockInTheOrderTheyAsked) {
    line_up_three();
    EXPECT_EQ(waits_for(a_), votes) << "only the head of the queue waits for the lock";
    held_ = io::Fd{};
    EXPECT_EQ(finish(a_), 0);
    EXPECT_EQ(finish(b_), 0);
    EXPECT_EQ(finish(c_), 0);
    EXPECT_EQ(read(votes), "1Ann\r\n2Bob\r\n3Cy\r\n");
}

TEST_F(LockQueue, AWriterThatDiesOrGivesUpInTheQueueLetsTheNextUp) {
    const struct {
        const char* name;
        int signal;
        int status; // B's
    } cases[] = {{"killed", SIGKILL, -1}, {"hung up", SIGTERM, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        line_up_three();
        ::kill(b_, c.signal);
        EXPECT_EQ(finish(b_), c.status);
        // C now waits for the lock beside A, while it is still held.
        wait_until_waiting(c_, votes);
        EXPECT_EQ(waits_for(a_), votes);
        EXPECT_EQ(read(votes), "");
        held_ = io::Fd{};
        EXPECT_EQ(finish(a_), 0);
        EXPECT_EQ(finish(c_), 0);
        const std::string both = read(votes);
        EXPECT_TRUE(both == "1Ann\r\n3Cy\r\n" || both == "3Cy\r\n1Ann\r\n") << both;
        write(votes, "");
        held_ = io::open_locked(votes, O_RDWR);
    }
}

// The region's counter as the queue file holds it.
std::string counter_bytes() {
    std::string bytes(8, '\0');
    const io::Fd fd{::open(queue_name.c_str(), O_RDONLY)};
    const off_t at = queue::counter_at(queue::region_of(votes));
    bytes.resize(
        static_cast<std::size_t>(std::max<ssize_t>(0, ::pread(fd.get(), bytes.data(), 8, at))));
    return bytes;
}

// The counter one less: the ticket the last node drew, drawn again next.
std::string counter_before(std::string bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    --value;
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

void put_counter(std::string_view bytes, bool cut_after) {
    const io::Fd fd{::open(queue_name.c_str(), O_RDWR)};
    const off_t at = queue::counter_at(queue::region_of(votes));
    ASSERT_EQ(::pwrite(fd.get(), bytes.data(), bytes.size(), at),
              static_cast<ssize_t>(bytes.size()));
    if (cut_after) {
        ASSERT_EQ(::ftruncate(fd.get(), at + static_cast<off_t>(bytes.size())), 0);
    }
}

// A garbled counter, or one torn back onto the ticket a waiting node
// holds: the next node still waits for the lock, which still excludes.
TEST_F(LockQueue, ADamagedCounterCostsTheOrderNeverTheExclusion) {
    const struct {
        const char* name;
        std::string bytes; // empty: the ticket A holds, less one
        bool cut_after;
    } cases[] = {
        {"torn back onto a held ticket", "", false},
        {"cut short", "\x07\x01", true},
        {"all ones", std::string(8, '\xff'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t a = queue_node("1Ann");
        wait_until_waiting(a, votes);
        std::string bytes = c.bytes;
        if (bytes.empty()) bytes = counter_before(counter_bytes());
        put_counter(bytes, c.cut_after);
        const pid_t b = queue_node("2Bob");
        // B found its ticket taken or no node before it: it waits for the
        // lock itself, beside A.
        wait_until_waiting(b, votes);
        EXPECT_EQ(waits_for(a), votes);
        EXPECT_EQ(read(votes), "") << "nothing is appended while the lock is held";
        held_ = io::Fd{};
        EXPECT_EQ(finish(a), 0);
        EXPECT_EQ(finish(b), 0);
        const std::string both = read(votes);
        EXPECT_TRUE(both == "1Ann\r\n2Bob\r\n" || both == "2Bob\r\n1Ann\r\n") << both;
        write(votes, "");
        held_ = io::open_locked(votes, O_RDWR);
    }
}

// No queue where the file cannot be one, where a lock wait polls (a network
// file system) or where locks may be missing (LOCKS=BEST_EFFORT): the vote
// is made all the same, through nothing but the directory's own files.
TEST_F(LockQueue, AVoteNeedsNoQueue) {
    held_ = io::Fd{};
    const struct {
        const char* name;
        void (*arrange)();
        bool file_stays; // what stands at the queue's name after the vote
    } cases[] = {
        {"a directory at its name", [] { std::filesystem::create_directory("vtd.que"); }, true},
        {"a link at its name", [] { std::filesystem::create_symlink("elsewhere", "vtd.que"); },
         true},
        {"network file system", [] { booths::fault_seam::treat_as_network(true); }, false},
        {"LOCKS=BEST_EFFORT", [] { io::allow_unlocked(true); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("vtd.que");
        write(votes, "");
        c.arrange();
        EXPECT_EQ(booths::append_vote(caller(), votes, 2), booths::Code::none);
        EXPECT_EQ(read(votes), "2Night Owl\r\n");
        EXPECT_EQ(exists("vtd.que"), c.file_stays);
        EXPECT_FALSE(exists("elsewhere"));
        booths::fault_seam::clear_faults();
        io::allow_unlocked(false);
    }
}

} // namespace
} // namespace booth_test
