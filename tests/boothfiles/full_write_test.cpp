// Writes that a full disk cuts short: each append is whole or absent, each
// rewrite leaves the old file. A file-size limit in a node of its own cuts
// the write short just as a full disk does.
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "app/booths/files.h"
#include "booth_dir.h"

namespace booth_test {
namespace {

using booths::Code;

const std::string votes = "1Alice\r\n2Bob\r\n3Cy\r\n1Dee\r\n2Eve\r\n";
const std::string index =
    "Meeting place\r\nMeetingb.dat\r\n" + std::string(100, 's') + "\r\nX.dat\r\n";

struct Case {
    const char* name;
    const char* file; // the file the limit is set by
    int room;         // bytes the file may grow by; negative: shrink below it
    Code (*op)();
    Code code;
};

const Case* current = nullptr;

int limited_node() {
    ::signal(SIGXFSZ, SIG_IGN);
    const auto size = static_cast<rlim_t>(std::filesystem::file_size(current->file));
    const rlimit limit{size + current->room, size + current->room};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return current->op() == current->code ? 0 : 1;
}

class FullWrite : public BoothDir {};

TEST_F(FullWrite, AppendsAreWholeOrAbsentAndRewritesKeepTheOldFile) {
    const std::vector<Case> cases = {
        {"vote", "Meetingb.vtd", 4, [] { return booths::append_vote(caller(), "Meetingb.vtd", 2); },
         Code::append_vote},
        {"choice", "Meetingb.dat", 3,
         [] { return booths::append_choice(caller(), "Meetingb.dat", "Park"); },
         Code::append_choice},
        {"index record", "booths.dat", 10,
         [] {
             const std::string_view answers[] = {"Yes", "No"};
             return booths::create_booth_files(caller(), {"Lunch", "Where?", answers, false, false})
                 .code;
         },
         Code::append_index},
        {"error log", "error.log", 10,
         [] {
             booths::log_error(caller(), Code::append_vote, "Meetingb.vtd");
             return Code::none;
         },
         Code::none},
        {"change of vote", "Meetingb.vtd", -10,
         [] { return booths::change_vote_file(caller(), "Meetingb.vtd", 3); }, Code::write_votes},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all("vtd.tmp");
        make_booth("Meetingb", votes);
        write("booths.dat", index);
        write("error.log", std::string(40, 'e') + "\r\n");
        const std::string before = read(c.file);
        const std::string definition = read("Meetingb.dat");
        current = &c;
        EXPECT_EQ(finish_node(start_node(limited_node)), 0) << c.name;
        EXPECT_EQ(read(c.file), before) << c.name;
        EXPECT_EQ(read("Meetingb.vtd"), votes) << c.name;
        EXPECT_EQ(read("Meetingb.dat"), definition) << c.name;
        EXPECT_EQ(read("booths.dat"), index) << c.name;
        EXPECT_FALSE(exists("Lunch.dat")) << c.name;
        EXPECT_FALSE(exists("vtd.tmp")) << c.name;
    }
}

} // namespace
} // namespace booth_test
