// The four formats over one directory: seed-format booths, booths with
// options files (closed, closing, closed by its date, damaged), an
// anonymous booth, hostile text, damaged votes, a definition cut short
// after its date, a record whose definition file is gone (left out) and one
// named outside the directory. POLLWICK_UPDATE_GOLDEN=1 rewrites the
// expected files; their diff then shows what changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "app/report/report.h"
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
    {{"--all"}, "all.txt"},
    {{"--config", "@after_close.cfg"}, "config.txt"},
    {{"--config", "@after_close.cfg", "--title", "Tom & <Jerry>", "--format", "html"},
     "config.html"},
    {{"--format", "csv"}, "report.csv"},
    {{"--format", "json"}, "report.json"},
    {{"--format", "html"}, "report.html"},
    {{"--voters"}, "voters.txt"},
    {{"--format=csv", "--voters"}, "voters.csv"},
    {{"--voters", "--format", "json"}, "voters.json"},
    {{"--format", "html", "--voters"}, "voters.html"},
};

class Goldens : public ::testing::TestWithParam<Golden> {};

// The time the report was made, the one part that changes from run to run.
std::string without_time(std::string text) {
    static const std::regex stamp("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}");
    return std::regex_replace(text, stamp, "YYYY-MM-DD HH:MM");
}

// The fixture's booth named "../x.dat" cannot be read: every report of it
// is printed, and says that it is incomplete.
TEST_P(Goldens, MatchTheExpectedFile) {
    const Golden& golden = GetParam();
    std::vector<std::string> args;
    for (const std::string& arg : golden.args)
        args.push_back(arg.starts_with('@') ? source_path("tests/report/fixtures/") + arg.substr(1)
                                            : arg);
    args.push_back(fixture_dir());
    const Result result = run_report(args);
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_EQ(result.err, "pollwick report: incomplete: 1 booth could not be read whole\n");
    const std::string out = without_time(result.out);
    const std::string path = source_path("tests/report/golden/") + golden.file;
    if (std::getenv("POLLWICK_UPDATE_GOLDEN") != nullptr) write_file(path, out);
    EXPECT_EQ(out, read_file(path)) << golden.file;
}

INSTANTIATE_TEST_SUITE_P(Report, Goldens, ::testing::ValuesIn(goldens), [](const auto& param_info) {
    std::string name = param_info.param.file;
    for (char& c : name)
        if (c == '.') c = '_';
    return name;
});

// Outside a UTF-8 locale the terminal gets the booth text's own bytes,
// but for those that are also C1 control codes there: their letters' ASCII.
TEST(Report, TextIsCodePage437OutsideAUtf8Locale) {
    const Result cp437 = run_report({"--voters", fixture_dir()}, {}, "C");
    ASSERT_EQ(cp437.status, 3) << cp437.err;
    EXPECT_NE(cp437.out.find("Cafe Ni\xA4o"), std::string::npos);
    for (const char c : cp437.out)
        EXPECT_FALSE(static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) < 0xA0)
            << "a C1 byte: " << static_cast<int>(static_cast<unsigned char>(c));
    std::string expected = read_file(source_path("tests/report/golden/voters.txt"));
    expected.replace(expected.find("Café"), 5, "Cafe");
    EXPECT_EQ(host::cp437_to_utf8(without_time(cp437.out)), expected);
}

// The default directory is the working directory.
TEST(Report, ReadsTheWorkingDirectoryWithoutADirectoryArgument) {
    const Result here = run_report({"--format", "json"}, fixture_dir());
    ASSERT_EQ(here.status, 3) << here.err;
    EXPECT_EQ(without_time(here.out), read_file(source_path("tests/report/golden/report.json")));
}

// The closing day is the booth's last open day, by the day the report runs.
TEST(Report, ABoothClosesAtTheEndOfItsClosingDay) {
    const WorkingDirectory in(fixture_dir());
    const struct {
        booths::Day today;
        bool closed;
    } days[] = {{{2099, 12, 30}, false}, {{2099, 12, 31}, false}, {{2100, 1, 1}, true}};
    for (const auto& day : days) {
        report::View view;
        view.today = day.today;
        const report::Gathered gathered = report::gather(view);
        ASSERT_GE(gathered.booths.size(), 4u);
        const report::Booth& lunch = gathered.booths[3];
        ASSERT_EQ(lunch.subject, "Lunch menu");
        EXPECT_EQ(lunch.closes, "12/31/2099");
        EXPECT_EQ(lunch.closed, day.closed) << booths::day_text(day.today);
    }
}

} // namespace
} // namespace report_test
