// A file system that refuses OFD locks: said once in the error log and the
// session log, and every operation that needs a lock fails with its own
// code, unless LOCKS=BEST_EFFORT lets it go on unlocked.
#include <cerrno>
#include <fcntl.h>
#include <string>

#include "app/booths/files.h"
#include "app/booths/io.h"
#include "booth_dir.h"
#include "door/session/application.h"

namespace booth_test {
namespace {

using booths::Code;
using Op = booths::fault_seam::Op;

class LockRefused : public BoothDir {
  protected:
    void TearDown() override {
        booths::io::allow_unlocked(false);
        BoothDir::TearDown();
    }
};

TEST_F(LockRefused, TheOperationFailsAndTheRefusalIsToldOnce) {
    for (const int error : {ENOLCK, EINVAL, EOPNOTSUPP, ENOSYS}) {
        for (const bool best_effort : {false, true}) {
            SCOPED_TRACE(std::string(std::strerror(error)) + (best_effort ? ", best effort" : ""));
            make_booth("Meetingb", "1Ann\r\n");
            std::remove("error.log");
            std::remove(std::string(door::session_log_name).c_str());
            booths::fault_seam::clear_faults();
            booths::io::allow_unlocked(best_effort);
            booths::fault_seam::fail_with(Op::lock, "Meetingb.vtd", error);
            const Code first = booths::append_vote(caller(), "Meetingb.vtd", 2);
            set_user("Bob");
            const Code second = booths::append_vote(caller(), "Meetingb.vtd", 3);
            set_user("Night Owl");
            EXPECT_EQ(first, best_effort ? Code::none : Code::append_vote);
            EXPECT_EQ(second, first);
            EXPECT_EQ(read("Meetingb.vtd"),
                      best_effort ? "1Ann\r\n2Night Owl\r\n3Bob\r\n" : "1Ann\r\n");
            EXPECT_EQ(booths::io::locks_held(), !best_effort);
            EXPECT_EQ(read("error.log"),
                      std::string("12/21/1996 - Night Owl - Meetingb.vtd cannot be locked on this "
                                  "file system, ") +
                          (best_effort ? "used unlocked: code 1341" : "refused: code 1340") +
                          "\r\n");
            const std::string session = read(std::string(door::session_log_name));
            EXPECT_NE(session.find("refuses locks on Meetingb.vtd"), std::string::npos) << session;
            EXPECT_EQ(session.find("refuses locks", session.find("refuses locks") + 1),
                      std::string::npos)
                << "told twice";
        }
    }
}

// A lock that fails for another reason is the operation's error alone.
TEST_F(LockRefused, OtherLockErrorsAreNoRefusal) {
    make_booth("Meetingb", "1Ann\r\n");
    booths::fault_seam::fail_with(Op::lock, "Meetingb.vtd", EIO);
    booths::io::allow_unlocked(true);
    EXPECT_EQ(booths::append_vote(caller(), "Meetingb.vtd", 2), Code::append_vote);
    EXPECT_FALSE(exists("error.log"));
    EXPECT_TRUE(booths::io::locks_held());
}

// Another client's rename answers ESTALE for a moment: the open is made
// again, a bounded number of times.
TEST_F(LockRefused, AStaleHandleIsOpenedAgain) {
    make_booth("Meetingb", "1Ann\r\n");
    booths::fault_seam::fail_call(1, ESTALE);
    EXPECT_EQ(booths::append_vote(caller(), "Meetingb.vtd", 2), Code::none);
    booths::fault_seam::clear_faults();
    booths::fault_seam::fail_with(Op::open, "Meetingb.vtd", ESTALE);
    set_user("Bob");
    EXPECT_EQ(booths::append_vote(caller(), "Meetingb.vtd", 3), Code::append_vote);
    EXPECT_EQ(read("Meetingb.vtd"), "1Ann\r\n2Night Owl\r\n");
}

// Two clients of a network file system create one votes file at once: the
// loser's create answers EEXIST though it asked for no O_EXCL, and the file
// is there to open. A create that asked for O_EXCL keeps its EEXIST.
TEST_F(LockRefused, ACreateThatLostTheRaceOpensTheFile) {
    make_booth("Meetingb", "1Ann\r\n");
    booths::fault_seam::fail_call(1, EEXIST);
    EXPECT_EQ(booths::append_vote(caller(), "Meetingb.vtd", 2), Code::none);
    EXPECT_EQ(read("Meetingb.vtd"), "1Ann\r\n2Night Owl\r\n");
    booths::fault_seam::clear_faults();
    booths::fault_seam::fail_call(1, EEXIST);
    EXPECT_FALSE(booths::io::open_file("Fresh.tmp", O_WRONLY | O_CREAT | O_EXCL));
    EXPECT_EQ(errno, EEXIST);
}

} // namespace
} // namespace booth_test
