// The terminal's library as the door loads it when a terminal opens.
#include <gtest/gtest.h>

#include "host/curses_library.h"
#include "support/case_name.h"

namespace {

using testing_support::PrintTo;

struct LoadCase {
    const char* name;
    const char* library;
    bool found;
};

class CursesLibraryLoad : public testing::TestWithParam<LoadCase> {};

// Every member is filled when the load succeeds, none when it fails.
TEST_P(CursesLibraryLoad, FillsEveryNameOrNone) {
    const LoadCase& c = GetParam();
    host::CursesLibrary library;
    EXPECT_EQ(host::load_curses_library(c.library, library), c.found);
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

INSTANTIATE_TEST_SUITE_P(Libraries, CursesLibraryLoad,
                         testing::Values(LoadCase{"TheInstalledNcursesw", "libncursesw.so.6", true},
                                         LoadCase{"AMissingLibrary",
                                                  "libpollwick-no-such-library.so.1", false},
                                         LoadCase{"ALibraryWithoutTheNames", "libz.so.1", false}),
                         testing_support::CaseName());

TEST(CursesLibrary, IsLoadedOnceAndKept) {
    const host::CursesLibrary* first = host::curses_library();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(host::curses_library(), first);
    EXPECT_NE(first->newterm, nullptr);
}

} // namespace
