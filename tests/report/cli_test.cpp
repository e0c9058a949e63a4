// The command line, the exit codes and what stands in for DIR.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "report_support.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;

// Runs the report as a command and checks its exit status and both output streams. A table of
// failures drives the first test: each row prepares a fresh scratch directory, has "@" in its
// arguments and message replaced by that directory's path, and must leave standard output empty.
// In the table, status 1 goes with a directory, index or configuration that cannot be used, and 2
// with a command line that is wrong in itself. The other tests cover a directory without booths,
// output that cannot be written and the help text.
constexpr std::string_view usage =
    "usage: pollwick report [--all] [--voters] [--format text|csv|json|html]\n"
    "                       [--config FILE] [--title TEXT] [DIR]\n";

struct Failure {
    const char* name;
    std::function<void(const Scratch&)> setup;
    std::vector<std::string> args; // "@" stands for the scratch directory
    int status;
    std::string_view message; // found in standard error
};

const Failure failures[] = {
    {"MissingDirectory", [](const Scratch&) {}, {"@/nowhere"}, 1, "@/nowhere: No such file"},
    {"FileWhereTheDirectoryShouldBe",
     [](const Scratch& s) { write_file(s / "dir", "x"); },
     {"@/dir"},
     1,
     "@/dir: Not a directory"},
    {"IndexThatIsADirectory",
     [](const Scratch& s) { fs::create_directory(s / "booths.dat"); },
     {"@"},
     1,
     "@/booths.dat: it is a directory"},
    {"IndexThatIsALink",
     [](const Scratch& s) {
         fs::create_directory(s / "other");
         write_file(s / "other/booths.dat", "Elsewhere\r\nElsewher.dat\r\n");
         // The link's target exists and is a well-formed index, so the refusal can only come from
         // its being a link, not from a missing or damaged file.
         fs::create_symlink("other/booths.dat", s / "booths.dat");
     },
     {"@"},
     1,
     "@/booths.dat: it is a symbolic link"},
    {"ConfigurationMissing",
     [](const Scratch&) {},
     {"--config", "@/none.cfg", "@"},
     1,
     "@/none.cfg: No such file"},
    {"ConfigurationWithABadSetting",
     [](const Scratch& s) {
         write_file(s / "bad.cfg", "DOOR32\n/tmp/\nBBS\nSysop\n0\n\nRESULTS=SOME\n");
     },
     {"--config", "@/bad.cfg", "@"},
     1,
     "Line 7 of @/bad.cfg: bad value for RESULTS"},
    {"UnknownFormat",
     [](const Scratch&) {},
     {"--format", "xml", "@"},
     2,
     "unknown format \"xml\": text, csv, json or html\n"},
    {"FormatWithoutValue", [](const Scratch&) {}, {"@", "--format"}, 2, "--format needs a value"},
    {"UnknownOption", [](const Scratch&) {}, {"--bogus", "@"}, 2, "unknown option \"--bogus\""},
    {"TwoDirectories", [](const Scratch&) {}, {"@", "@"}, 2, "one directory only"},
    {"ConfigWithoutFile",
     [](const Scratch&) {},
     {"@", "--config"},
     2,
     "--config needs a file name"},
};

std::string with_scratch(std::string_view text, const Scratch& scratch) {
    std::string out(text);
    for (std::size_t at = out.find('@'); at != std::string::npos; at = out.find('@', at + 1)) {
        out.replace(at, 1, scratch.path());
        // Moves to the last character put in, so that the next search starts behind the path and
        // an "@" inside the path itself is not replaced again. With the path "/tmp/x", "@/dir"
        // becomes "/tmp/x/dir", at goes from 0 to 5 and the search resumes at 6.
        at += scratch.path().size() - 1;
    }
    return out;
}

TEST(ReportCommandLine, FailuresExitWithTheirCodeAndSayWhy) {
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        const Scratch scratch;
        failure.setup(scratch);
        std::vector<std::string> args;
        for (const std::string& arg : failure.args) args.push_back(with_scratch(arg, scratch));
        const Result result = run_report(args);
        EXPECT_EQ(result.status, failure.status);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(with_scratch(failure.message, scratch)), std::string::npos)
            << result.err;
    }
}

// No index is a directory where no booth was created yet, not a failure.
TEST(ReportCommandLine, DirectoryWithoutBoothsReportsNone) {
    const Scratch scratch;
    const Result text = run_report({scratch.path()});
    EXPECT_EQ(text.status, 0);
    EXPECT_TRUE(text.out.ends_with("\n\nNo booths.\n")) << text.out;
    const Result json = run_report({"--format", "json", scratch.path()});
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("\"booths\": [],\n  \"incomplete\": 0\n}\n"), std::string::npos);
    const Result csv = run_report({"--format", "csv", scratch.path()});
    // The first line end must also be the last two bytes of the output; a second row, or no output
    // at all, makes the two positions differ.
    EXPECT_EQ(csv.out.find("\r\n"), csv.out.size() - 2) << "only the header row";
}

TEST(ReportCommandLine, OutputThatCannotBeWrittenExitsWithOne) {
    // Opening /dev/full succeeds and writing to it fails for lack of space, so the report meets
    // the error only once it puts out its text.
    Running report({fixture_dir()}, {}, "C.UTF-8", "/dev/full");
    const Result result = report.finish();
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("standard output"), std::string::npos) << result.err;
}

TEST(ReportCommandLine, HelpPrintsTheUsage) {
    const Result result = run_report({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, usage);
}

} // namespace
} // namespace report_test
