// A full disk for real: a small tmpfs, filled to its last byte, under every
// booth operation. Mounting needs root (and a kernel that lets the test
// mount); elsewhere the test is skipped.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include "booth_ops.h"

namespace booth_test {
namespace {

class FullDisk : public FaultDir {
  protected:
    void SetUp() override {
        FaultDir::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
        fs::create_directory("disk");
        if (::mount("tmpfs", "disk", "tmpfs", 0, "size=256k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        mounted_ = true;
        in_disk_.emplace("disk");
    }
    void TearDown() override {
        in_disk_.reset();
        if (mounted_) ::umount2("disk", MNT_DETACH);
        FaultDir::TearDown();
    }
    // Takes every byte left, the last ones one at a time.
    static void fill() {
        const int fd = ::open("filler", O_WRONLY | O_CREAT | O_APPEND, 0644);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, "x", 1) > 0) {
        }
        ::close(fd);
    }

  private:
    bool mounted_ = false;
    std::optional<testing_support::WorkingDirectory> in_disk_;
};

TEST_F(FullDisk, EveryOperationFailsCleanlyAndDamagesNothing) {
    std::set<std::string> failed;
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.name);
        arrange();
        op.keys(*this); // the files it arranges are in place before the disk fills
        fill();
        run(op.run);
        if (shown().find("See ERROR.LOG") != std::string::npos) failed.insert(op.name);
        std::map<std::string, std::string> after = files();
        after.erase("filler");
        const std::string log = after.contains("error.log") ? after.at("error.log") : "";
        for (const int code : logged_codes(log)) EXPECT_TRUE(op.codes.contains(code)) << code;
        expect_whole_files(after);
        expect_votes_kept(after);
        fs::remove("filler");
        expect_cleared_later();
    }
    // Whatever needs a new block fails; a line may still fit in the last one,
    // and a change in place needs none.
    EXPECT_TRUE(failed.contains("create"));
    EXPECT_TRUE(failed.contains("change rewritten"));
    EXPECT_FALSE(failed.contains("change"));
}

} // namespace
} // namespace booth_test
