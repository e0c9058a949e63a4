// The terminal's library as the door loads it when a terminal opens.
#include <gtest/gtest.h>

#include <string>

#include "host/curses_library.h"
#include "support/case_name.h"

namespace {

using testing_support::PrintTo;

struct LoadCase {
    const char* name;
    const char* library;
    bool found;
    const char* problem; // a part of what the failure says
};

class CursesLibraryLoad : public testing::TestWithParam<LoadCase> {};

// Every member is filled when the load succeeds, none when it fails, which
// says why.
TEST_P(CursesLibraryLoad, FillsEveryNameOrNone) {
    const LoadCase& c = GetParam();
    host::CursesLibrary library;
    std::string problem;
    EXPECT_EQ(host::load_curses_library(c.library, library, &problem), c.found);
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    const void* members[] = {
        reinterpret_cast<const void*>(library.newterm),
        reinterpret_cast<const void*>(library.wrefresh),
        reinterpret_cast<const void*>(library.tigetstr), // in libtinfo, under ncursesw
        library.standard_screen,
        library.lines,
        library.colour_pairs,
    };
    for (const void* member : members) EXPECT_EQ(member != nullptr, c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, CursesLibraryLoad,
    testing::Values(LoadCase{"TheInstalledNcursesw", "libncursesw.so.6", true, ""},
                    LoadCase{"AMissingLibrary", "libpollwick-no-such-library.so.1", false,
                             "libpollwick-no-such-library.so.1: cannot open"},
                    LoadCase{"ALibraryWithoutTheNames", "libz.so.1", false,
                             "libz.so.1: no beep in it"}),
    testing_support::CaseName());

TEST(CursesLibrary, IsLoadedOnceAndKept) {
    const host::CursesLibrary* first = host::curses_library();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(host::curses_library(), first);
    EXPECT_NE(first->newterm, nullptr);
}

} // namespace
