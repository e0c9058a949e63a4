// The four formats over one directory: seed-format booths, booths with
// options files (closed, closing, closed by its date, damaged), an
// anonymous booth, hostile text, damaged votes, a definition cut short
// after its date, a record whose definition file is gone (left out) and one
// named outside the directory. POLLWICK_UPDATE_GOLDEN=1 rewrites the
// expected files; their diff then shows what changed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/report.h"
#include "host/cp437.h"
#include "report_support.h"

namespace report_test {
namespace {

struct Golden {
    std::vector<std::string> args;
    const char* file;
};
void PrintTo(const Golden& golden, std::ostream* out) {
    *out << golden.file;
}

const Golden goldens[] = {
    {{}, "report.txt"},
    {{"--format", "csv"}, "report.csv"},
    {{"--format", "json"}, "report.json"},
    {{"--format", "html"}, "report.html"},
    {{"--voters"}, "voters.txt"},
    {{"--format=csv", "--voters"}, "voters.csv"},
    {{"--voters", "--format", "json"}, "voters.json"},
    {{"--format", "html", "--voters"}, "voters.html"},
};

class Goldens : public ::testing::TestWithParam<Golden> {};

TEST_P(Goldens, MatchTheExpectedFile) {
    const Golden& golden = GetParam();
    std::vector<std::string> args = golden.args;
    args.push_back(fixture_dir());
    const Result result = run_report(args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string path = source_path("tests/report/golden/") + golden.file;
    if (std::getenv("POLLWICK_UPDATE_GOLDEN") != nullptr) write_file(path, result.out);
    EXPECT_EQ(result.out, read_file(path)) << golden.file;
}

INSTANTIATE_TEST_SUITE_P(Report, Goldens, ::testing::ValuesIn(goldens), [](const auto& param_info) {
    std::string name = param_info.param.file;
    for (char& c : name)
        if (c == '.') c = '_';
    return name;
});

// Outside a UTF-8 locale the terminal gets the booth text's own bytes.
TEST(Report, TextIsCodePage437OutsideAUtf8Locale) {
    const Result cp437 = run_report({"--voters", fixture_dir()}, {}, "C");
    ASSERT_EQ(cp437.status, 0) << cp437.err;
    EXPECT_NE(cp437.out.find("Caf\x82 Ni\xA4o"), std::string::npos);
    EXPECT_EQ(host::cp437_to_utf8(cp437.out),
              read_file(source_path("tests/report/golden/voters.txt")));
}

// The default directory is the working directory.
TEST(Report, ReadsTheWorkingDirectoryWithoutADirectoryArgument) {
    const Result here = run_report({"--format", "json"}, fixture_dir());
    ASSERT_EQ(here.status, 0) << here.err;
    EXPECT_EQ(here.out, read_file(source_path("tests/report/golden/report.json")));
}

// The closing day is the booth's last open day, by the day the report runs.
TEST(Report, ABoothClosesAtTheEndOfItsClosingDay) {
    const WorkingDirectory in(fixture_dir());
    const struct {
        booths::Day today;
        bool closed;
    } days[] = {{{2099, 12, 30}, false}, {{2099, 12, 31}, false}, {{2100, 1, 1}, true}};
    for (const auto& day : days) {
        const report::Gathered gathered = report::gather(false, day.today);
        ASSERT_GE(gathered.booths.size(), 4u);
        const report::Booth& lunch = gathered.booths[3];
        ASSERT_EQ(lunch.subject, "Lunch menu");
        EXPECT_EQ(lunch.closes, "12/31/2099");
        EXPECT_EQ(lunch.closed, day.closed) << booths::day_text(day.today);
    }
}

} // namespace
} // namespace report_test
