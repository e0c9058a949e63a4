// What the report shows and to whom: a booth whose results callers may not
// see is reported without counts or voters unless the sysop asks for
// everything; a booth whose votes cannot be read says so, in every format,
// and the exit status says that the report is incomplete.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/booths/files.h"
#include "app/report/report.h"
#include "report_support.h"
#include "support/door_state.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;

// The booths of a door set to RESULTS=AFTER_VOTE: one whose author chose
// "author only", one created before the setting (no options file), and an
// open one; another caller has voted in each.
void hidden_booths(const Scratch& s) {
    write_file(s / "door.cfg", "DOOR32\r\n/tmp/\r\nHarbour BBS\r\nSysop\r\n0\r\n\r\n"
                               "RESULTS=AFTER_VOTE\r\n");
    write_file(s / "booths.dat", "Secret\r\nSecret.dat\r\nOld\r\nOld.dat\r\nOpen\r\nOpen.dat\r\n");
    for (const char* base : {"Secret", "Old", "Open"}) {
        write_file(s / (std::string(base) + ".dat"),
                   "0\r\n1/1/2026\r\n1\r\nAuthor Al\r\nWhich?\r\nTeaLeaf\r\nCoffeeBean\r\n");
        write_file(s / (std::string(base) + ".vtd"), "2Other Olga\r\n2Other Otto\r\n");
    }
    write_file(s / "Secret.opt", "CLOSED=NO\r\nRESULTS=AUTHOR\r\n");
    write_file(s / "Open.opt", "CLOSED=NO\r\nRESULTS=ALWAYS\r\n");
}

struct Shown {
    const char* format;
    std::string_view counted; // what a counted choice looks like in it
};
const Shown formats[] = {
    {"text", "100%       2  CoffeeBean"},
    {"csv", "2,CoffeeBean,2,100,2,"},
    {"json", "\"text\": \"CoffeeBean\", \"votes\": 2"},
    {"html", "<td>CoffeeBean</td><td class=\"n\">2</td>"},
};

std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(ReportViews, HiddenResultsStayHiddenInEveryFormat) {
    const Scratch scratch;
    hidden_booths(scratch);
    const std::string config = scratch / "door.cfg";
    for (const Shown& shown : formats) {
        SCOPED_TRACE(shown.format);
        const Result callers =
            run_report({"--format", shown.format, "--config", config, scratch.path()});
        ASSERT_EQ(callers.status, 0) << callers.err;
        EXPECT_EQ(occurrences(callers.out, shown.counted), 1u) << "only the open booth's counts\n"
                                                               << callers.out;
        EXPECT_EQ(callers.out.find("Other O"), std::string::npos) << "no voter";
        EXPECT_EQ(callers.out.find("Author Al"), std::string::npos) << "an anonymous author";
        EXPECT_NE(callers.out.find("hidden: only the booth"), std::string::npos);
        EXPECT_NE(callers.out.find("hidden until the booth closes; callers who vote see them"),
                  std::string::npos)
            << "the booth without options follows the configuration";
        EXPECT_NE(callers.out.find("TeaLeaf"), std::string::npos) << "the choices are shown";

        const Result sysop =
            run_report({"--all", "--format", shown.format, "--config", config, scratch.path()});
        ASSERT_EQ(sysop.status, 0) << sysop.err;
        EXPECT_EQ(occurrences(sysop.out, shown.counted), 3u) << sysop.out;
        EXPECT_NE(sysop.out.find("Author Al"), std::string::npos);
        EXPECT_EQ(sysop.out.find("hidden until"), std::string::npos);
        EXPECT_EQ(sysop.out.find("hidden: only"), std::string::npos);
        const Result voters =
            run_report({"--voters", "--format", shown.format, "--config", config, scratch.path()});
        EXPECT_NE(voters.out.find("Other Otto"), std::string::npos) << "--voters is the sysop's";
    }
}

// The header says whose view it is and where the default came from.
TEST(ReportViews, TheHeaderSaysWhatTheReportShowsAndAssumes) {
    const Scratch scratch;
    hidden_booths(scratch);
    const struct {
        std::vector<std::string> args;
        std::string_view said;
    } cases[] = {
        {{}, "Public view: what any caller may see.\n"},
        {{}, "(RESULTS=ALWAYS), assumed: no --config FILE was given."},
        {{"--all"}, "Sysop's view: everything"},
        {{"--config", scratch / "door.cfg"}, "Booths of Harbour BBS, as of "},
        {{"--config", scratch / "door.cfg"}, "(RESULTS=AFTER_VOTE), from the configuration."},
        {{"--config", scratch / "door.cfg", "--title", "Other"}, "Booths of Other, as of "},
        {{"--format", "json", "--all"}, "\"view\": \"all\""},
        {{"--format", "json"}, "\"default_results_from\": \"assumed\""},
        {{"--format", "csv", "--all"}, ",all\r\n"},
        {{"--format", "html", "--all"}, "Sysop's view: hidden results"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(scratch.path());
        const Result result = run_report(args);
        EXPECT_NE(result.out.find(c.said), std::string::npos) << c.said << "\n" << result.out;
    }
}

// Votes that cannot be read are never reported as no votes.
TEST(ReportViews, UnreadableVotesAreSaidPlainlyAndTheStatusIsThree) {
    const Scratch scratch;
    hidden_booths(scratch);
    fs::remove(scratch / "Open.vtd");
    fs::create_directory(scratch / "Open.vtd");
    const struct {
        const char* format;
        std::string_view said;
    } cases[] = {
        {"text", "  Incomplete: its votes cannot be read: it is a directory.\n"
                 "                  TeaLeaf\n"},
        {"text", "\nIncomplete: 1 of 3 booths could not be read whole.\n"},
        {"html", "<p class=\"note fault\">Not all of this booth could be read just now: its votes "
                 "cannot be read: it is a directory.</p>"},
        {"html", "1 booth could not be read whole; this page is incomplete."},
        {"csv", ",,,,incomplete: its votes cannot be read: it is a directory,public\r\n"},
        {"json", "\"error\": \"its votes cannot be read: it is a directory\""},
        {"json", "\"incomplete\": 1\n}"},
    };
    for (const auto& c : cases) {
        const Result result = run_report({"--format", c.format, scratch.path()});
        EXPECT_EQ(result.status, 3);
        EXPECT_EQ(result.err, "pollwick report: incomplete: 1 booth could not be read whole\n");
        EXPECT_NE(result.out.find(c.said), std::string::npos) << c.said << "\n" << result.out;
    }
}

class Unreadable : public ::testing::Test {
  protected:
    void SetUp() override {
        hidden_booths(scratch_);
        booths::fault_seam::set_lock_wait(std::chrono::milliseconds(20));
        view_.all = true;
    }
    const report::Booth& open_booth() {
        gathered_ = report::gather(view_);
        EXPECT_TRUE(gathered_.ok);
        EXPECT_EQ(gathered_.booths.size(), 3u);
        return gathered_.booths.at(2);
    }

    testing_support::SavedDoorState saved_;
    Scratch scratch_;
    WorkingDirectory in_{scratch_.path()};
    report::View view_;
    report::Gathered gathered_;
};

// A node that holds a file's write lock past the wait, or a read that
// fails midway: the booth says what went wrong, with no counts at all.
TEST_F(Unreadable, LockedOrFailingVotesAreNoAnswer) {
    {
        const int held = ::open("Open.vtd", O_RDWR | O_CLOEXEC);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
        const report::Booth& locked = open_booth();
        EXPECT_EQ(locked.error, "its votes cannot be read: timed out waiting for the lock");
        EXPECT_FALSE(locked.counted);
        ::close(held);
    }
    booths::fault_seam::fail(booths::fault_seam::Op::read, "Open.vtd");
    const report::Booth& failing = open_booth();
    EXPECT_EQ(failing.error, "its votes cannot be read: Input/output error");
    EXPECT_FALSE(failing.counted);
    booths::fault_seam::clear_faults();
    EXPECT_TRUE(report::complete(open_booth()));
}

TEST_F(Unreadable, ALockedIndexTimesOutWaitingForTheLock) {
    const int held = ::open("booths.dat", O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
    std::string dir = scratch_.path();
    std::vector<char*> args{dir.data()};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(report::run(static_cast<int>(args.size()), args.data()), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "pollwick report: " + dir + "/booths.dat: timed out waiting for the lock\n");
    ::close(held);
}

// The voters of a large votes file are written as they are read, never
// held in memory all at once.
TEST(ReportViews, VotersOfALargeBoothAreStreamed) {
#if defined(__SANITIZE_ADDRESS__) || defined(__has_feature)
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
    GTEST_SKIP() << "the sanitizer's own quarantine keeps freed memory";
#endif
#endif
    const Scratch scratch;
    write_file(scratch / "booths.dat", "Big\r\nBig.dat\r\n");
    write_file(scratch / "Big.dat", "0\r\n1/1/2026\r\n0\r\nAl\r\nBig?\r\nYes\r\nNo\r\n");
    {
        // Written in pieces: a forked child counts its parent's memory too.
        std::ofstream out(scratch / "Big.vtd", std::ios::binary);
        for (int n = 0; out.tellp() < (std::streamoff{24} << 20); ++n)
            out << n % 2 + 1 << "Voter number " << n << "\r\n";
    }
    for (const char* format : {"text", "csv", "json", "html"}) {
        Running report({"--voters", "--format", format, scratch.path()}, {}, "C.UTF-8",
                       "/dev/null");
        const Result result = report.finish();
        EXPECT_EQ(result.status, 0) << format << ": " << result.err;
        // Well under the votes file's own size; holding the names took many times it.
        EXPECT_LT(result.peak_kib, 16 * 1024) << format << ": " << result.peak_kib << " KiB";
    }
}

} // namespace
} // namespace report_test
