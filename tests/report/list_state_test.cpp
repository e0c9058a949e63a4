// `pollwick booths list`: the state column for booths awaiting approval and
// booths retired, beside closed and open, with and without a configuration
// that turns those settings on.
#include <gtest/gtest.h>

#include "report_support.h"
#include "support/case_name.h"

namespace report_test {
namespace {

// Open (Seed), closed by its closing day in 2000 (Expired), and a closed
// booth's options file that is damaged (Garbled). cfg is the settings lines.
void booths_with(const Scratch& s, std::string_view cfg, bool seed_pending, bool expired_pending) {
    write_file(s / "door.cfg",
               "DOOR32\r\n/tmp/\r\nHarbour BBS\r\nSam Sysop\r\n0\r\n\r\n" + std::string(cfg));
    write_file(s / "booths.dat",
               "Seed\r\nSeed.dat\r\nExpired\r\nExpired.dat\r\nGarbled\r\nGarbled.dat\r\n");
    write_file(s / "Seed.dat", "1\r\n12/21/1996\r\n0\r\nNight Owl\r\nWhere?\r\nLibrary\r\n");
    write_file(s / "Expired.dat", "0\r\n1/1/1999\r\n0\r\nKen\r\nParty?\r\nYes\r\nNo\r\n");
    write_file(s / "Expired.opt", "CLOSED=NO\r\nCLOSES=1/1/2000\r\nRESULTS=ALWAYS\r\n");
    write_file(s / "Garbled.dat", "0\r\n6/6/2006\r\n0\r\nLinus\r\nOpen?\r\nYes\r\n");
    write_file(s / "Garbled.opt", "CLOSED=MAYBE\r\n");
    if (seed_pending) write_file(s / "Seed.pnd", "");
    if (expired_pending) write_file(s / "Expired.pnd", "");
}

// The state word of each booth, in listing order.
std::vector<std::string> states(const std::string& out) {
    std::vector<std::string> found;
    std::size_t at = out.find('\n') + 1; // past the header
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        // The state starts where the fixed columns before it end.
        constexpr std::size_t state_column = 4 + 2 + 20 + 2 + 24 + 1 + 6 + 2;
        const std::size_t stop = line.find(' ', state_column);
        found.push_back(line.size() > state_column ? line.substr(state_column, stop - state_column)
                                                   : line);
        at = end + 1;
    }
    return found;
}

struct Case {
    const char* name;
    bool configured;
    std::string_view cfg;
    bool seed_pending, expired_pending;
    std::vector<std::string> expected; // Seed, Expired, Garbled
};

const Case cases[] = {
    {"NoConfigurationShowsMarksButKnowsNoRetiring",
     false,
     "",
     true,
     false,
     {"pending", "closed", "damaged"}},
    {"RetiredPastTheConfigurationsDays",
     true,
     "CLOSING=YES\r\nRETIRE_AFTER=30\r\nMODERATE=YES\r\n",
     false,
     false,
     {"open", "retired", "damaged"}},
    {"NotYetRetired",
     true,
     "CLOSING=YES\r\nRETIRE_AFTER=32767\r\n",
     false,
     false,
     {"open", "closed", "damaged"}},
    {"AClosedBoothAwaitingApprovalSaysBoth",
     true,
     "CLOSING=YES\r\nRETIRE_AFTER=30\r\nMODERATE=YES\r\n",
     true,
     true,
     {"pending", "retired,pending", "damaged"}},
    {"MarksUnreadWhenTheConfigurationDoesNotModerate",
     true,
     "CLOSING=YES\r\nRETIRE_AFTER=30\r\n",
     true,
     true,
     {"open", "retired", "damaged"}},
};

using testing_support::PrintTo;

class ListState : public testing::TestWithParam<Case> {};

TEST_P(ListState, TheStateColumnSaysWhatTheDoorMakesOfTheBooth) {
    const Case& c = GetParam();
    const Scratch scratch;
    booths_with(scratch, c.cfg, c.seed_pending, c.expired_pending);
    std::vector<std::string> args = {scratch.path(), "list"};
    if (c.configured) args.insert(args.begin(), {"--config", scratch / "door.cfg"});
    const Result result = run_booths(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(states(result.out), c.expected) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, ListState, testing::ValuesIn(cases), testing_support::CaseName());

} // namespace
} // namespace report_test
