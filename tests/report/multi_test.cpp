// Booths whose callers pick several choices, in the report's four formats
// and through `pollwick booths`: the picks, the voters and each choice's
// share of them; hidden results stay hidden; an export imported elsewhere
// is still such a booth. POLLWICK_UPDATE_GOLDEN=1 rewrites the expected files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "report_support.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;

// Lunch choices (2 picks): six voters, Dee with Sandwich twice, Eve with a
// third choice, Fay with a choice the booth lacks. Secret picks (3 picks):
// results for the author only. Plain poll: one of the seed's.
std::string multi_dir() {
    return source_path("tests/report/fixtures/multi");
}

std::string without_time(std::string text) {
    static const std::regex stamp("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}");
    return std::regex_replace(text, stamp, "YYYY-MM-DD HH:MM");
}

struct Golden {
    std::vector<std::string> args;
    const char* file;
};
void PrintTo(const Golden& golden, std::ostream* out) {
    *out << golden.file;
}

class MultiGoldens : public ::testing::TestWithParam<Golden> {};

TEST_P(MultiGoldens, MatchTheExpectedFile) {
    std::vector<std::string> args = GetParam().args;
    args.push_back(multi_dir());
    const Result result = run_report(args);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string out = without_time(result.out);
    const std::string path = source_path("tests/report/golden/") + GetParam().file;
    if (std::getenv("POLLWICK_UPDATE_GOLDEN") != nullptr) write_file(path, out);
    EXPECT_EQ(out, read_file(path)) << GetParam().file;
}

INSTANTIATE_TEST_SUITE_P(Report, MultiGoldens,
                         ::testing::Values(Golden{{}, "multi.txt"},
                                           Golden{{"--all", "--format", "csv"}, "multi.csv"},
                                           Golden{{"--voters", "--format", "json"}, "multi.json"},
                                           Golden{{"--format", "html"}, "multi.html"}),
                         [](const auto& param_info) {
                             std::string name = param_info.param.file;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

// What each format must say of the open booth of several answers: 6 voters,
// 3 of them for Soup (50%), 2 for Salad (33%), 3 for Sandwich (50%); the
// hidden one keeps its counts out of the public view but shows its picks.
TEST(MultiAnswerReport, SaysThePicksTheVotersAndTheirShares) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string_view> said;
        std::vector<std::string_view> unsaid;
    } cases[] = {
        {{},
         {"  Picks:    up to 2 choices per caller; shares are of the voters\n"
          "     50%       3  Soup\n     33%       2  Salad\n     50%       3  Sandwich\n"
          "               3  for no choice\n              11  votes in all\n"
          "               6  voters\n",
          "  Picks:    up to 3 choices per caller; shares are of the voters\n"},
         {"               2  voters"}},
        {{"--format", "json"},
         {"\"picks\": 2", "\"voter_count\": 6", "\"votes\": 2, \"percent\": 33", "\"picks\": 3"},
         {"\"picks\": 1", "\"voter_count\": 2"}},
        {{"--format", "csv"},
         {",Salad,2,33,11,,public,2,6\r\n",
          ",Red,,,,results hidden: only the booth's author "
          "sees them,public,3,\r\n",
          ",Tea,1,33,3,,public,1,\r\n"},
         {}},
        {{"--format", "html"},
         {"<li>Up to 2 choices per caller; shares are of the voters</li>",
          "<tr><th>Voters</th><td class=\"n\">6</td>", "<li>Up to 3 choices per caller;"},
         {"<td class=\"n\">2</td><td></td><td></td></tr></tfoot>"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(multi_dir());
        const Result result = run_report(args);
        ASSERT_EQ(result.status, 0) << result.err;
        for (const std::string_view said : c.said)
            EXPECT_NE(result.out.find(said), std::string::npos) << said << "\n---\n" << result.out;
        for (const std::string_view unsaid : c.unsaid)
            EXPECT_EQ(result.out.find(unsaid), std::string::npos) << unsaid;
    }
}

// A configuration that turns booth options off reads the picks only with
// MULTI_ANSWER on, as the door does; without, the records are votes.
TEST(MultiAnswerReport, WithoutBoothOptionsFollowsMultiAnswer) {
    const Scratch scratch;
    const std::string config = "DOOR32\r\n/tmp/\r\nHarbour BBS\r\nSam Sysop\r\n0\r\n\r\n";
    write_file(scratch / "multi.cfg", config + "MULTI_ANSWER=YES\r\n");
    write_file(scratch / "plain.cfg", config);
    const Result multi = run_report({"--config", scratch / "multi.cfg", multi_dir()});
    ASSERT_EQ(multi.status, 0) << multi.err;
    EXPECT_NE(multi.out.find("up to 2 choices per caller"), std::string::npos) << multi.out;
    EXPECT_NE(multi.out.find("     50%       3  Sandwich\n"), std::string::npos);
    // Options off: every booth's results are everyone's, the secret one's too.
    EXPECT_NE(multi.out.find("     50%       1  Blue\n"), std::string::npos);
    EXPECT_NE(multi.out.find("               2  voters\n"), std::string::npos);
    const Result plain = run_report({"--config", scratch / "plain.cfg", multi_dir()});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.find("Picks:"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("     45%       5  Sandwich\n"), std::string::npos) << plain.out;
}

void copy_fixture(const Scratch& to) {
    for (const auto& entry : fs::directory_iterator(multi_dir()))
        fs::copy_file(entry.path(), to / entry.path().filename().string());
}

// Moving booths between boards keeps them booths of several answers: the
// same options (PICKS), the same records, the same report.
TEST(MultiAnswerBooths, AnExportImportedElsewhereKeepsItsPicks) {
    const Scratch from;
    copy_fixture(from);
    const Result exported = run_booths({from.path(), "export"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    write_file(from / "export.json", exported.out);

    const Scratch to;
    const Result imported = run_booths({to.path(), "import", from / "export.json"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "Imported \"Lunch choices\" with 11 votes.\n"
                            "Imported \"Secret picks\" with 3 votes.\n"
                            "Imported \"Plain poll\" with 3 votes.\n");
    for (const char* name :
         {"Lunchbch.opt", "Lunchbch.vtd", "Secretbp.opt", "Secretbp.vtd", "Plainbpo.vtd"})
        EXPECT_EQ(read_file(to / name), read_file(from / name)) << name;
    EXPECT_FALSE(fs::exists(to / "Plainbpo.opt")) << "a seed booth stays one";
    const auto report = [](const Scratch& dir) {
        std::string text = run_report({"--voters", dir.path()}).out;
        return text.substr(text.find("\n\n")); // after the header's time
    };
    EXPECT_EQ(report(to), report(from));

    const Result results = run_booths({to.path(), "results", "1"});
    ASSERT_EQ(results.status, 0) << results.err;
    EXPECT_NE(results.out.find("  Picks:    up to 2 choices per caller;"), std::string::npos);
    EXPECT_NE(results.out.find("               6  voters\n"), std::string::npos) << results.out;
}

// Closing and reopening from the shell keep the booth's picks.
TEST(MultiAnswerBooths, CloseAndReopenKeepThePicks) {
    const Scratch dir;
    copy_fixture(dir);
    ASSERT_EQ(run_booths({dir.path(), "close", "1"}).status, 0);
    EXPECT_EQ(read_file(dir / "Lunchbch.opt"), "CLOSED=YES\r\nRESULTS=ALWAYS\r\nPICKS=2\r\n");
    ASSERT_EQ(run_booths({dir.path(), "reopen", "1"}).status, 0);
    EXPECT_EQ(read_file(dir / "Lunchbch.opt"), "CLOSED=NO\r\nRESULTS=ALWAYS\r\nPICKS=2\r\n");
}

TEST(MultiAnswerBooths, ImportRefusesPicksItCannotKeep) {
    const Scratch to;
    const auto booth = [](std::string_view picks, std::string_view options) {
        return "[{\"subject\": \"P\", \"readable\": true, \"question\": \"Q?\", \"author\": "
               "\"Ann\", \"created\": \"1/1/2026\", \"results\": \"ALWAYS\", \"options\": \"" +
               std::string(options) + "\", \"picks\": " + std::string(picks) +
               ", \"choices\": [{\"text\": \"x\"}, {\"text\": \"y\"}, {\"text\": \"z\"}]}]";
    };
    const struct {
        const char* name;
        std::string file;
        std::string_view said; // empty: imported
        std::string_view opt;  // the options file left
    } cases[] = {
        {"MoreThanItsChoices",
         booth("4", "valid"),
         "not imported: its picks are not a number from 2 to its number of choices",
         {}},
        {"Zero", booth("0", "valid"), "its picks are not a number from 2", {}},
        {"NotANumber", booth("\"2\"", "valid"), "its picks are not a number from 2", {}},
        {"WithoutOptions",
         booth("2", "none"),
         "not imported: it allows several choices a caller but has no valid options",
         {}},
        {"One", booth("1", "valid"), {}, "CLOSED=NO\r\nRESULTS=ALWAYS\r\n"},
        {"Three", booth("3", "valid"), {}, "CLOSED=NO\r\nRESULTS=ALWAYS\r\nPICKS=3\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(to.path());
        fs::create_directory(to.path());
        write_file(to / "in.json", c.file);
        const Result result = run_booths({to.path(), "import", to / "in.json"});
        if (c.said.empty()) {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(read_file(to / "P.opt"), c.opt);
            continue;
        }
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(to / "booths.dat"));
    }
}

} // namespace
} // namespace report_test
