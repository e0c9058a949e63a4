/*
 * Checks which multitasker the door believes it runs under, by giving detect_multitasker a
 * scripted machine and comparing both its result and the global tasker_type with a table. The
 * machine has to be installed through tasker::set_probes before the detection runs. Two plain
 * tests cover detection without a scripted machine and a timeslice while the type is still 0.
 */
#include "support/door_state.h"
#include "tasker/slice.h"

#include <gtest/gtest.h>

namespace {

// linux_host answers no, so that the DOS answers set by each case decide the result.
struct DosMachine final : tasker::Probes {
    bool desqview = false;
    int windows = 0;
    tasker::DosVersion version{6, 22};
    bool desqview_answers() override { return desqview; }
    int windows_mode() override { return windows; }
    tasker::DosVersion dos_version() override { return version; }
    bool linux_host() override { return false; }
};

struct Case {
    const char* name;
    bool desqview;
    int windows;
    tasker::DosVersion version;
    int expected;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class DetectMultitasker : public ::testing::TestWithParam<Case> {
    testing_support::SavedDoorState saved_state_; // first, so it goes after TearDown
};

TEST_P(DetectMultitasker, FindsTheFirstHostThatAnswers) {
    const Case& c = GetParam();
    DosMachine machine;
    machine.desqview = c.desqview;
    machine.windows = c.windows;
    machine.version = c.version;
    tasker::set_probes(&machine);
    // Starting from 0 means that a non-zero type afterwards was stored by the detection.
    tasker_type = 0;
    EXPECT_EQ(detect_multitasker(), c.expected);
    EXPECT_EQ(tasker_type, c.expected);
    timeslice(); // every type's release returns
}

// DESQview wins when Windows answers too. Windows modes 0x00 and 0x80 count as no Windows, while
// 0x03 and 0xFF give 2. Versions 20.0 and 20.30 give 3 and 4, but 10.0 gives 0.
INSTANTIATE_TEST_SUITE_P(Hosts, DetectMultitasker,
                         ::testing::Values(Case{"PlainDos622", false, 0x00, {6, 22}, 0},
                                           Case{"DesqviewUnderWindows", true, 0x03, {6, 22}, 1},
                                           Case{"WindowsEnhanced", false, 0x03, {6, 22}, 2},
                                           Case{"WindowsAnswersFF", false, 0xFF, {6, 22}, 2},
                                           Case{"WindowsStandard", false, 0x00, {6, 22}, 0},
                                           Case{"Windows80", false, 0x80, {6, 22}, 0},
                                           Case{"Os2Version2000", false, 0x00, {20, 0}, 3},
                                           Case{"Os2Version2030", false, 0x00, {20, 30}, 4},
                                           Case{"Os2OneDosBox", false, 0x00, {10, 0}, 0}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(DetectMultitaskerOnLinux, ReportsTheLinuxHost) {
    tasker_type = 0;
    EXPECT_EQ(detect_multitasker(), tasker::linux_host);
    // A plain TEST has no saved state to rely on, so the type is put back by hand.
    tasker_type = 0;
}

TEST(Timeslice, BeforeDetectionDoesNothing) {
    tasker_type = 0;
    timeslice();
    EXPECT_EQ(tasker_type, 0);
}

} // namespace
