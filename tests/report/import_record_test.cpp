// `pollwick booths import` with MARK_UNVOTED in its configuration: every
// imported voter's record of booths voted on holds the new booth; without
// the setting no record is written.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/booths/voter_record.h"
#include "report_support.h"
#include "support/scratch.h"

namespace report_test {
namespace {

// Exports a directory with one booth and three votes, then imports the JSON into two fresh
// directories, first with MARK_UNVOTED=YES in the configuration and then without it. With the
// setting, each voter's record is read back and must hold one entry, with the booth's id and
// definition name. Without it the voted directory must not exist, and the round ends there.
void one_booth(const Scratch& s) {
    write_file(s / "booths.dat", "Seed\r\nSeed.dat\r\n");
    write_file(s / "Seed.dat",
               "1\r\n12/21/1996\r\n0\r\nNight Owl\r\nWhere?\r\nLibrary\r\nCafe\r\n");
    write_file(s / "Seed.vtd", "1Night Owl\r\n2Ada\r\n1Bob\r\n");
}

TEST(ImportedVoters, EachVotersRecordHoldsTheImportedBooth) {
    const Scratch from;
    one_booth(from);
    const Result exported = run_booths({from.path(), "export"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    write_file(from / "export.json", exported.out);
    for (const bool marking : {true, false}) {
        SCOPED_TRACE(marking ? "MARK_UNVOTED=YES" : "no setting");
        const Scratch to;
        write_file(to / "door.cfg",
                   std::string("DOOR32\r\n/tmp/\r\nHarbour BBS\r\nSam Sysop\r\n0\r\n"
                               "\r\n") +
                       (marking ? "MARK_UNVOTED=YES\r\n" : ""));
        const Result imported =
            run_booths({"--config", to / "door.cfg", to.path(), "import", from / "export.json"});
        ASSERT_EQ(imported.status, 0) << imported.err;
        EXPECT_EQ(std::filesystem::exists(to / "voted"), marking);
        if (!marking) continue;
        // Seed.dat and the record names below carry no directory, so the importing directory has
        // to be the working directory before they are used.
        const testing_support::WorkingDirectory in(to.path());
        const auto booth = voter_record::identify("Seed.dat");
        ASSERT_TRUE(booth);
        for (const char* voter : {"Night Owl", "Ada", "Bob"}) {
            SCOPED_TRACE(voter);
            const auto entries =
                voter_record::parse(read_file(voter_record::record_name(voter)), voter);
            ASSERT_TRUE(entries);
            ASSERT_EQ(entries->size(), 1u);
            EXPECT_EQ((*entries)[0].id, *booth);
            EXPECT_EQ((*entries)[0].definition, "Seed.dat");
        }
    }
}

} // namespace
} // namespace report_test
