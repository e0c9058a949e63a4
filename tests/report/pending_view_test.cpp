// A booth awaiting the sysop's approval is no booth any caller may see: the
// public view leaves it out as the door's listing does, the sysop's keeps it.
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

} // namespace
} // namespace report_test
