// A booth awaiting the sysop's approval is no booth any caller may see: the
// public view leaves it out as the door's listing does, the sysop's keeps it
// and marks it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report_support.h"

namespace report_test {
namespace {

void waiting_booth(const Scratch& s) {
    write_file(s / "booths.dat", "Seed\r\nSeed.dat\r\nWaiting\r\nWaiting.dat\r\n");
    write_file(s / "Seed.dat", "1\r\n12/21/1996\r\n0\r\nNight Owl\r\nWhere?\r\nLibrary\r\n");
    write_file(s / "Waiting.dat", "0\r\n1/1/2027\r\n0\r\nAda\r\nWhen?\r\nNowhereLand\r\n");
    write_file(s / "Waiting.pnd", "");
    const std::string head = "DOOR32\r\n/tmp/\r\nHarbour BBS\r\nSysop\r\n0\r\n\r\n";
    write_file(s / "moderated.cfg", head + "MODERATE=YES\r\n");
    write_file(s / "open.cfg", head);
}

TEST(ReportPending, TheCallersViewLeavesOutABoothAwaitingApproval) {
    const Scratch s;
    waiting_booth(s);
    const struct {
        const char* name;
        std::vector<std::string> args; // before --format
        bool shown;
    } cases[] = {
        {"no configuration: the mark stands", {}, false},
        {"MODERATE=YES", {"--config", s / "moderated.cfg"}, false},
        {"MODERATE off: the door lists every booth", {"--config", s / "open.cfg"}, true},
        {"the sysop's view", {"--all"}, true},
    };
    for (const auto& c : cases) {
        for (const char* format : {"text", "csv", "json", "html"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + format);
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"--format", format, s.path()});
            const Result result = run_report(args);
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_NE(result.out.find("Library"), std::string::npos) << result.out;
            EXPECT_EQ(result.out.find("NowhereLand") != std::string::npos, c.shown) << result.out;
        }
    }
}

std::size_t count_of(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Each format's mark, on the booth awaiting approval alone; a view with no
// such booth (or one whose configuration reads no marks) has no trace of it,
// so every report without one stays as it was.
TEST(ReportPending, TheSysopsViewMarksABoothAwaitingApproval) {
    const Scratch s;
    waiting_booth(s);
    // A second booth awaiting approval whose definition cannot be read.
    write_file(s / "booths.dat", read_file(s / "booths.dat") + "Broken\r\nBroken.dat\r\n");
    ::mkdir((s / "Broken.dat").c_str(), 0755);
    write_file(s / "Broken.pnd", "");
    const struct {
        const char* format;
        std::vector<std::string> marked;       // each once where marked, else never
        std::vector<std::string> unmarked_too; // in every view: the booth not awaiting
    } formats[] = {
        {"text",
         {"  Status:   open, awaiting approval\n",
          "File:     Broken.dat\n  Status:   awaiting approval\n"},
         {"  Status:   open\n"}},
        {"csv",
         {",view,pending\r\n", "Library,0,0,0,,all,no\r\n", "NowhereLand,0,0,0,,all,yes\r\n",
          "it is a directory,all,yes\r\n"},
         {}},
        {"json",
         {"\"readable\": true,\n      \"pending\": true,\n",
          "\"readable\": false,\n      \"pending\": true,\n"},
         {}},
        {"html",
         {".facts .pending { background: #fff4d6; color: #6b4a00; }",
          "<li class=\"open\">Open</li><li class=\"pending\">Awaiting approval</li><li>By Ada",
          "<ul class=\"facts\"><li class=\"pending\">Awaiting approval</li><li>File Broken.dat"},
         {}},
    };
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool marked;
    } views[] = {
        {"the sysop's view", {"--all"}, true},
        {"MODERATE=YES", {"--all", "--config", s / "moderated.cfg"}, true},
        {"MODERATE off: no booth awaits approval", {"--all", "--config", s / "open.cfg"}, false},
    };
    for (const auto& view : views) {
        for (const auto& f : formats) {
            SCOPED_TRACE(std::string(view.name) + ", " + f.format);
            std::vector<std::string> args = view.args;
            args.insert(args.end(), {"--format", f.format, s.path()});
            const Result result = run_report(args);
            ASSERT_EQ(result.status, 3) << result.err; // Broken.dat is not read
            for (const std::string& mark : f.marked)
                EXPECT_EQ(count_of(result.out, mark), view.marked ? 1u : 0u) << mark << result.out;
            for (const std::string& kept : f.unmarked_too)
                EXPECT_NE(result.out.find(kept), std::string::npos) << kept << result.out;
            if (!view.marked) {
                EXPECT_EQ(result.out.find("pending"), std::string::npos) << result.out;
                EXPECT_EQ(result.out.find("pproval"), std::string::npos) << result.out;
            }
        }
    }
}

} // namespace
} // namespace report_test
