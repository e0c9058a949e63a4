// The report gathered again and again while nodes vote, change votes, add
// choices, create and delete booths, withdraw votes and close and open a
// booth: every report is one the files could have held at some moment,
// record by record.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "app/booths/files.h"
#include "app/booths/options.h"
#include "app/report/report.h"
#include "door/orb.h"
#include "report_support.h"

namespace report_test {
namespace {

// Forks five children that work in one scratch directory, four through run_node and one through
// run_closer, while the parent gathers reports until all have exited. A child tells which step
// failed by its exit code, 1 to 7 from run_node and 8 to 10 from run_closer; the expectations run
// in the parent alone. Each report's counts are matched against its voters, and shared_total
// carries the shared booth's count from one report to the next, so that it may grow but not
// shrink. A last report, taken when no child is left, must hold the exact final numbers.
constexpr int node_count = 4;
constexpr int votes_per_node = 40;
constexpr std::array<std::string_view, 2> answers = {"Yes", "No"};
// A fixed day before Toggled's closing day of 12/31/2099, so that the date never closes that booth
// and its CLOSED setting alone decides.
constexpr booths::Day today{2026, 12, 22};
// Must stay even: the last round is then n = 19, which writes the booth as open, as the final
// check expects.
constexpr int closer_rounds = 20;

report::View sysops_view() {
    report::View view;
    view.all = true;
    view.voters = true;
    view.today = today;
    return view;
}

std::string voter(int node, int n) {
    // Node and n together make each name unique, as in "Caller 2-17"; check_consistent relies on
    // that to spot a voter listed twice, and on the "Caller " in front.
    return "Caller " + std::to_string(node) + "-" + std::to_string(n);
}

booths::Caller acting;

void be(const std::string& name) {
    acting = booths::caller_named(name, BoothDate{});
}

// 0 when every operation succeeded.
int run_node(int node) {
    for (int n = 0; n < votes_per_node; ++n) {
        be(voter(node, n));
        if (booths::append_vote(acting, "Shared.vtd", n % 2 + 1) != booths::Code::none) return 1;
        // n is even here, so the vote just cast went to choice 1 and now moves to 2 - 0 = 2. The
        // booth's total must not change by it.
        if (n % 4 == 0 &&
            booths::change_vote_file(acting, "Shared.vtd", 2 - n % 2) != booths::Code::none)
            return 2;
        if (n % 10 == 0 &&
            booths::append_choice(acting, "Shared.dat", "More") != booths::Code::none)
            return 3;
        // Happens at n = 0, 8, 16, 24 and 32. The definition comes first because the index record
        // and the votes file take their names from the filename it returns. A report taken before
        // the deletion may show this extra booth, which is why check_consistent asks for at least
        // two booths, not exactly two.
        if (n % 8 == 0) {
            const auto created =
                booths::create_definition(acting, {"Own " + std::to_string(node), "Q?", answers});
            if (created.code != booths::Code::none) return 4;
            if (booths::append_index_record("Own", created.filename) != booths::Code::none)
                return 5;
            if (booths::append_vote(acting, booths::votes_name(created.filename), 1) !=
                booths::Code::none)
                return 6;
            if (booths::delete_booth_files(acting, created.filename).code != booths::Code::none)
                return 7;
        }
    }
    return 0;
}

// The author of "Toggled" closes and opens it again, and votes and withdraws
// the vote in between: its options file is rewritten while reports read it.
int run_closer() {
    be("Caller closer");
    for (int n = 0; n < closer_rounds; ++n) {
        const booths::BoothOptions options{n % 2 == 0, booths::Day{2099, 12, 31},
                                           booths::Visibility::after_vote};
        if (booths::write_options(acting, "Toggled.dat", options) != booths::Code::none) return 8;
        if (booths::append_vote(acting, "Toggled.vtd", 1) != booths::Code::none) return 9;
        // Without a choice the caller's vote is withdrawn, so each round starts from no votes and
        // a report finds at most one.
        if (booths::rewrite_voter_records(acting, "Toggled.vtd", std::nullopt) !=
            booths::Code::none)
            return 10;
    }
    return 0;
}

// Never damaged, never missing: each read sees one whole options file.
void check_toggled(const report::Booth& toggled) {
    ASSERT_EQ(toggled.subject, "Toggled");
    EXPECT_EQ(toggled.options, report::Options::valid);
    EXPECT_EQ(toggled.closes, "12/31/2099");
    EXPECT_EQ(toggled.results, booths::Visibility::after_vote);
    EXPECT_LE(toggled.total, 1);
}

// What every report must show, whatever the moment it was taken at.
void check_consistent(const report::Gathered& gathered, std::int64_t& shared_total) {
    ASSERT_TRUE(gathered.ok);
    ASSERT_FALSE(gathered.booths.empty());
    for (const report::Booth& booth : gathered.booths) {
        EXPECT_TRUE(booth.readable) << booth.subject;
        std::int64_t sum = booth.other;
        for (const report::Choice& choice : booth.choices) sum += choice.votes;
        EXPECT_EQ(sum, booth.total) << booth.subject;
        EXPECT_EQ(booth.other, 0) << booth.subject;
        std::set<std::string> names;
        std::int64_t voters = 0;
        // The visit may return false only for a booth without votes; with votes it must succeed,
        // and the number of voters seen must equal the total.
        EXPECT_TRUE(booth.voters.each([&](const report::Voter& v) {
            ++voters;
            EXPECT_TRUE(v.name.starts_with("Caller ")) << v.name;
            EXPECT_TRUE(names.insert(v.name).second) << "twice: " << v.name;
        }) || booth.total == 0);
        ASSERT_EQ(voters, booth.total);
    }
    // Shared and Toggled are the first two index records and the nodes append theirs behind them,
    // so positions 0 and 1 hold while other booths come and go.
    const report::Booth& shared = gathered.booths.front();
    ASSERT_TRUE(shared.readable);
    EXPECT_GE(shared.total, shared_total) << "a vote went missing";
    shared_total = shared.total;
    EXPECT_LE(shared.choices.size(), booths::choices_max);
    ASSERT_GE(gathered.booths.size(), 2u);
    check_toggled(gathered.booths[1]);
}

TEST(ReportWhileNodesWrite, EveryReportIsConsistent) {
    const Scratch scratch;
    const WorkingDirectory in(scratch.path());
    write_file("booths.dat", "Shared\r\nShared.dat\r\nToggled\r\nToggled.dat\r\n");
    write_file("Shared.dat", "1\r\n1/1/2020\r\n0\r\nSysop\r\nShared?\r\nYes\r\nNo\r\n");
    write_file("Toggled.dat", "0\r\n1/1/2020\r\n0\r\nCaller closer\r\nOpen?\r\nYes\r\n");
    write_file("Toggled.opt", "CLOSED=NO\r\nCLOSES=12/31/2099\r\nRESULTS=AFTER_VOTE\r\n");
    std::vector<pid_t> nodes;
    for (int node = 0; node <= node_count; ++node) {
        // The child leaves by _exit, which skips destructors and exit handlers: it must not clean
        // up the scratch directory or go on with the parent's tests.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close_range(3, ~0U, 0);
            ::_exit(node < node_count ? run_node(node) : run_closer());
        }
        nodes.push_back(pid);
    }
    std::int64_t shared_total = 0;
    int reports = 0;
    for (std::size_t finished = 0; finished < nodes.size(); ++reports) {
        check_consistent(report::gather(sysops_view()), shared_total);
        for (pid_t& pid : nodes) {
            int status = 0;
            // WNOHANG lets the parent go on gathering while children run. A child that was
            // collected is set to -1, so that it is neither waited for nor counted twice.
            if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "node failed";
                pid = -1;
                ++finished;
            }
        }
        if (HasFatalFailure()) break;
    }
    // After a fatal failure some children may still be writing; they are waited for before the
    // scratch directory goes away.
    for (const pid_t pid : nodes)
        if (pid > 0) ::waitpid(pid, nullptr, 0);
    // Gathered anew because the loop's last report may have been taken before the last child's
    // final writes.
    const report::Gathered last = report::gather(sysops_view());
    check_consistent(last, shared_total);
    EXPECT_EQ(last.booths.size(), 2u) << "every own booth was deleted";
    EXPECT_EQ(last.booths[1].total, 0) << "the closer's last vote was withdrawn";
    EXPECT_FALSE(last.booths[1].closed) << "the closer's last round opened it";
    // 4 nodes times 40 votes make 160; changed votes add none, and the votes in the own booths and
    // Toggled count elsewhere.
    EXPECT_EQ(shared_total, node_count * votes_per_node);
    RecordProperty("reports", reports);
}

} // namespace
} // namespace report_test
