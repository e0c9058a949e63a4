// libtelnet as the door loads it when a caller first speaks telnet.
#include <gtest/gtest.h>

#include <string>

#include "door/comm/telnet_library.h"
#include "support/case_name.h"

namespace {

using testing_support::PrintTo;

struct LoadCase {
    const char* name;
    const char* library;
    bool found;
    const char* problem; // a part of what the failure says
};

class TelnetLibraryLoad : public testing::TestWithParam<LoadCase> {};

// Every member is filled when the load succeeds, none when it fails, which
// says why.
TEST_P(TelnetLibraryLoad, FillsEveryNameOrNone) {
    const LoadCase& c = GetParam();
    door::TelnetLibrary library;
    std::string problem;
    EXPECT_EQ(door::load_telnet_library(c.library, library, &problem), c.found);
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    const void* members[] = {
        reinterpret_cast<const void*>(library.telnet_init),
        reinterpret_cast<const void*>(library.telnet_free),
        reinterpret_cast<const void*>(library.telnet_negotiate),
        reinterpret_cast<const void*>(library.telnet_recv),
        reinterpret_cast<const void*>(library.telnet_send),
    };
    for (const void* member : members) EXPECT_EQ(member != nullptr, c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, TelnetLibraryLoad,
    testing::Values(LoadCase{"TheInstalledLibtelnet", "libtelnet.so.2", true, ""},
                    LoadCase{"AMissingLibrary", "libpollwick-no-such-library.so.1", false,
                             "libpollwick-no-such-library.so.1: cannot open"},
                    LoadCase{"ALibraryWithoutTheNames", "libz.so.1", false,
                             "libz.so.1: no telnet_init in it"}),
    testing_support::CaseName());

} // namespace
