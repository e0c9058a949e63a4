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

// One way for a file in the directory to point outside it. setup gets the directory the report is
// run on, after its index was written.
struct Case {
    const char* name;
    std::string_view index;
    std::function<void(const std::string& dir)> setup;
    bool readable; // the one booth's definition is read
};

void own_booth(const std::string& dir) {
    write_file(dir + "/Mine.dat", "0\r\n1/1/2020\r\n0\r\nOwner\r\nMine?\r\nYes\r\n");
}

const Case cases[] = {
    {"ParentInTheIndex", "Up\r\n../out/S.dat\r\n", [](const std::string&) {}, false},
    {"AbsoluteNameInTheIndex", "Abs\r\n/tmp/S.dat\r\n", [](const std::string&) {}, false},
    {"DefinitionThatIsALink", "Link\r\nS.dat\r\n",
     [](const std::string& dir) { fs::create_symlink("../out/S.dat", dir + "/S.dat"); }, false},
    // Cleaned of its control byte the name would be another booth's.
    {"ControlByteInTheName", "Ctl\r\nMi\x01ne.dat\r\n", own_booth, false},
    {"VotesThatAreALink", "Mine\r\nMine.dat\r\n",
     [](const std::string& dir) {
         own_booth(dir);
         fs::create_symlink("../out/S.vtd", dir + "/Mine.vtd");
     },
     true},
    {"OptionsThatAreALink", "Mine\r\nMine.dat\r\n",
     [](const std::string& dir) {
         own_booth(dir);
         fs::create_symlink("../out/S.opt", dir + "/Mine.opt");
     },
     true},
    {"VotesThatAreAFifo", "Mine\r\nMine.dat\r\n",
     [](const std::string& dir) {
         // Opening a FIFO for reading normally waits for a writer, and none comes here. A report
         // that waited would not exit by itself, and the status check would see -1.
         own_booth(dir);
         ASSERT_EQ(::mkfifo((dir + "/Mine.vtd").c_str(), 0600), 0);
     },
     true},
};

TEST(ReportContainment, NothingOutsideTheDirectoryIsRead) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Scratch scratch;
        // "out" lies beside "in", so "../out/S.dat" leads there both from the index and from a
        // link inside "in", whose target is resolved from the link's own directory.
        fs::create_directory(scratch / "out");
        write_file(scratch / "out/S.dat", secret_booth);
        write_file(scratch / "out/S.vtd", "1Secret voter\r\n");
        write_file(scratch / "out/S.opt", "CLOSED=YES\r\nRESULTS=AUTHOR\r\n");
        const std::string dir = scratch / "in";
        fs::create_directory(dir);
        write_file(dir + "/booths.dat", std::string(c.index));
        c.setup(dir);
        // Voter names are asked for so that a vote file read through a link would put "Secret
        // voter" into the output.
        const Result result = run_report({"--format", "json", "--voters", dir});
        // A booth that cannot be read does not fail the run: the report still exits with 0 and
        // marks the booth unreadable.
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out.find("Secret"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find(c.readable ? "\"readable\": true" : "\"readable\": false"),
                  std::string::npos)
            << result.out;
        if (c.readable) {
            // The outside vote file holds one vote and the outside options say CLOSED=YES. Neither
            // would show up as the word "Secret", so a total of 1 or a closed booth is what gives
            // a followed link away.
            EXPECT_NE(result.out.find("\"total\": 0"), std::string::npos);
            EXPECT_EQ(result.out.find("\"closed\": true"), std::string::npos);
        }
    }
}

} // namespace
} // namespace report_test
