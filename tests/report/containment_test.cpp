// Nothing outside DIR is read because of what a file in it says: names in
// the index that lead elsewhere, links, and files that are no files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>

#include "report_support.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;

// Each text in it starts with "Secret", so a single search of the output reveals a leak of the
// author, the question or the choice.
constexpr std::string_view secret_booth =
    "0\r\n1/1/2020\r\n0\r\nSecret author\r\nSecret question\r\nSecret choice\r\n";

struct Case {
    const char* name;
    std::string_view index;
    std::function<void(const std::string& dir)> setup;
    std::string_view shown; // in the JSON report of the one booth
    int status;             // 3: the booth is reported as not read whole
};

void own_booth(const std::string& dir) {
    write_file(dir + "/Mine.dat", "0\r\n1/1/2020\r\n0\r\nOwner\r\nMine?\r\nYes\r\n");
}

constexpr std::string_view not_plain = "\"readable\": false,\n      \"error\": \"its definition "
                                       "file's name is not a plain file name\"";

const Case cases[] = {
    {"ParentInTheIndex", "Up\r\n../out/S.dat\r\n", [](const std::string&) {}, not_plain, 3},
    {"AbsoluteNameInTheIndex", "Abs\r\n/tmp/S.dat\r\n", [](const std::string&) {}, not_plain, 3},
    {"DefinitionThatIsALink", "Link\r\nS.dat\r\n",
     [](const std::string& dir) { fs::create_symlink("../out/S.dat", dir + "/S.dat"); },
     "\"error\": \"its definition file cannot be read: it is a symbolic link\"", 3},
    // Cleaned of its control byte the name would be another booth's.
    {"ControlByteInTheName", "Ctl\r\nMi\x01ne.dat\r\n", own_booth, not_plain, 3},
    {"VotesThatAreALink", "Mine\r\nMine.dat\r\n",
     [](const std::string& dir) {
         own_booth(dir);
         fs::create_symlink("../out/S.vtd", dir + "/Mine.vtd");
     },
     "\"error\": \"its votes cannot be read: it is a symbolic link\"", 3},
    {"VotesThatAreADirectory", "Mine\r\nMine.dat\r\n",
     [](const std::string& dir) {
         own_booth(dir);
         fs::create_directory(dir + "/Mine.vtd");
     },
     "\"error\": \"its votes cannot be read: it is a directory\"", 3},
    {"OptionsThatAreALink", "Mine\r\nMine.dat\r\n",
     [](const std::string& dir) {
         own_booth(dir);
         fs::create_symlink("../out/S.opt", dir + "/Mine.opt");
     },
     "\"options\": \"damaged\",\n      \"choices\"", 0},
    {"VotesThatAreAFifo", "Mine\r\nMine.dat\r\n",
     [](const std::string& dir) {
         own_booth(dir);
         ASSERT_EQ(::mkfifo((dir + "/Mine.vtd").c_str(), 0600), 0);
     },
     "\"error\": \"its votes cannot be read: it is not a regular file\"", 3},
};

TEST(ReportContainment, NothingOutsideTheDirectoryIsRead) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Scratch scratch;
        fs::create_directory(scratch / "out");
        write_file(scratch / "out/S.dat", secret_booth);
        write_file(scratch / "out/S.vtd", "1Secret voter\r\n");
        write_file(scratch / "out/S.opt", "CLOSED=YES\r\nRESULTS=AUTHOR\r\n");
        const std::string dir = scratch / "in";
        fs::create_directory(dir);
        write_file(dir + "/booths.dat", std::string(c.index));
        c.setup(dir);
        const Result result = run_report({"--format", "json", "--voters", dir});
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.out.find("Secret"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find(c.shown), std::string::npos) << result.out;
        // A booth whose votes cannot be read has no counts, not zero ones.
        if (c.status == 3) {
            EXPECT_EQ(result.out.find("\"total\""), std::string::npos);
        }
    }
}

} // namespace
} // namespace report_test
