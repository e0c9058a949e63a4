// Links and the door's own files: a symbolic link planted where a booth
// file, a work file, the lock file or the log should be is never read,
// written or created through; the operation gets that file's error and
// nothing outside the directory changes. Files the door creates get the
// mode the umask allows.
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/booths/files.h"
#include "booth_dir.h"

namespace booth_test {
namespace {

namespace fs = std::filesystem;
using booths::Code;

// Beside the booth directory, inside the test's own scratch directory.
constexpr const char* outside = "../outside";

struct LinkCase {
    const char* link;   // the name in the booth directory
    bool target_exists; // a file outside, or a dangling link
    Code (*op)();
    Code code;
};

Code vote() {
    return booths::append_vote(caller(), "Meetingb.vtd", 2);
}
Code change() {
    return booths::change_vote_file(caller(), "Meetingb.vtd", 2);
}
Code add_choice() {
    return booths::append_choice(caller(), "Meetingb.dat", "Park");
}
Code create() {
    const std::string_view answers[] = {"Yes", "No"};
    return booths::create_booth_files(caller(), {"Lunch", "Where?", answers, false, false}).code;
}
Code remove_booth() {
    return booths::delete_booth_files(caller(), "Meetingb.dat").code;
}
Code log_line() {
    booths::log_error(caller(), Code::append_vote, "Meetingb.vtd");
    return Code::none;
}
Code voted() {
    return booths::has_voted(caller(), "Meetingb.vtd") == booths::Voted::unreadable
               ? Code::read_votes
               : Code::none;
}
Code listed() {
    return booths::read_index() ? Code::none : Code::read_index_select;
}
Code shown() {
    return booths::read_definition("Meetingb.dat") ? Code::none : Code::read_definition_vote;
}

class Links : public BoothDir {
  protected:
    void SetUp() override {
        BoothDir::SetUp();
        fs::create_directory("booths");
        fs::current_path("booths");
    }
};

TEST_F(Links, NothingOutsideTheDirectoryIsWrittenOrShown) {
    const std::vector<LinkCase> cases = {
        {"Meetingb.vtd", true, vote, Code::append_vote},
        {"Meetingb.vtd", false, vote, Code::append_vote},
        {"Meetingb.vtd", true, change, Code::rename_votes},
        {"Meetingb.vtd", true, voted, Code::read_votes},
        {"Meetingb.dat", true, add_choice, Code::append_choice},
        {"Meetingb.dat", true, shown, Code::read_definition_vote},
        {"booths.dat", true, create, Code::append_index},
        {"booths.dat", false, create, Code::append_index},
        {"booths.dat", true, listed, Code::read_index_select},
        {"vtd.lck", false, change, Code::rename_votes},
        {"error.log", false, log_line, Code::none},
        {"error.log", true, log_line, Code::none},
        // Work files are removed as stale, the link and not its target.
        {"vtd.tmp", true, change, Code::none},
        {"booths.bak", true, remove_booth, Code::none},
        {"booth.tmp", false, create, Code::none},
    };
    for (const LinkCase& c : cases) {
        const std::string what =
            std::string(c.link) + (c.target_exists ? " to a file" : " dangling");
        for (const fs::directory_entry& entry : fs::directory_iterator("."))
            fs::remove_all(entry.path());
        fs::remove_all(outside);
        make_booth("Meetingb", "1Ann\r\n");
        make_booth("Other", "1Ann\r\n");
        write("booths.dat", "Meeting place\r\nMeetingb.dat\r\nOther\r\nOther.dat\r\n");
        fs::remove(c.link);
        if (c.target_exists) write(outside, "outside\r\n");
        fs::create_symlink(outside, c.link);
        EXPECT_EQ(c.op(), c.code) << what;
        if (c.target_exists)
            EXPECT_EQ(read(outside), "outside\r\n") << what;
        else
            EXPECT_FALSE(exists(outside)) << what;
    }
}

TEST_F(Links, CreatedFilesTakeTheModeTheUmaskAllows) {
    const mode_t kept = ::umask(002);
    const std::string_view answers[] = {"Yes", "No"};
    const booths::Created created =
        booths::create_booth_files(caller(), {"Lunch", "Where?", answers, false, false});
    ASSERT_EQ(created.code, Code::none);
    ASSERT_EQ(booths::append_vote(caller(), "Lunch.vtd", 1), Code::none);
    ASSERT_EQ(booths::change_vote_file(caller(), "Lunch.vtd", 2), Code::none);
    booths::log_error(caller(), Code::append_vote, "Lunch.vtd");
    make_booth("Other");
    ASSERT_EQ(booths::append_index_record("Other", "Other.dat"), Code::none);
    ASSERT_EQ(booths::delete_booth_files(caller(), "Other.dat").code, Code::none);
    ::umask(kept);
    for (const char* name : {"Lunch.dat", "Lunch.vtd", "booths.dat", "vtd.lck", "error.log"}) {
        struct stat info {};
        ASSERT_EQ(::stat(name, &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, 0664u) << name;
    }
}

} // namespace
} // namespace booth_test
