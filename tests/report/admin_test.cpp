// `pollwick booths`: each command on a small directory of booths, what it
// prints, its exit status and the files it leaves; an export imported
// elsewhere is the same booths with the same votes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "report_support.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;

// Three booths: one of the seed's (no options file), one closed by its
// closing day, one whose options file is damaged.
void three_booths(const Scratch& s) {
    // The fourth line names the sysop, who then appears in the log of a close. RESULTS=AFTER_VOTE
    // is what a booth without an options file falls back on, and rows see it only when they pass
    // --config.
    write_file(s / "door.cfg", "DOOR32\r\n/tmp/\r\nHarbour BBS\r\nSam Sysop\r\n0\r\n\r\n"
                               "RESULTS=AFTER_VOTE\r\n");
    // The index holds pairs of lines, subject then file name, and a booth's number is its pair's
    // position: Seed is 1, Expired 2, Garbled 3.
    write_file(s / "booths.dat",
               "Seed\r\nSeed.dat\r\nExpired\r\nExpired.dat\r\nGarbled\r\nGarbled.dat\r\n");
    write_file(s / "Seed.dat",
               "1\r\n12/21/1996\r\n0\r\nNight Owl\r\nWhere?\r\nLibrary\r\nCafe\r\n");
    // Each vote is the choice's number followed directly by the voter's name. Choice 1, Library,
    // has two of the three votes here, which is the 67% that the results row expects.
    write_file(s / "Seed.vtd", "1Night Owl\r\n2Ada\r\n1Bob\r\n");
    write_file(s / "Expired.dat", "0\r\n1/1/1999\r\n1\r\nKen\r\nParty?\r\nYes\r\nNo\r\n");
    write_file(s / "Expired.vtd", "1Ken\r\n");
    // CLOSED=NO with a day long past: the booth is closed by its date alone. That is why close
    // finds it already closed, and why reopening it has to remove the date.
    write_file(s / "Expired.opt", "CLOSED=NO\r\nCLOSES=1/1/2000\r\nRESULTS=ALWAYS\r\n");
    write_file(s / "Garbled.dat", "0\r\n6/6/2006\r\n0\r\nLinus\r\nOpen?\r\nYes\r\nNo\r\n");
    // MAYBE is neither YES nor NO, so the whole options file counts as damaged and the list shows
    // no state or audience for the booth.
    write_file(s / "Garbled.opt", "CLOSED=MAYBE\r\n");
}

// One run of the command. Rows fill the fields by position, so check and setup come last with null
// defaults, and a row that needs a setup must also give a check.
struct Case {
    const char* name;
    std::vector<std::string> args; // "@" stands for the directory, "@cfg" for its door.cfg
    // What the command reads as the answer to its question; empty for the rows that ask nothing.
    std::string_view input;
    int status;
    // A fragment that must appear somewhere in the output, not the whole of it.
    std::string_view said;                               // on standard output or error
    std::function<void(const Scratch&)> check = nullptr; // the files after
    std::function<void(const Scratch&)> setup = nullptr;
};

// Each row starts from its own fresh set of three booths, so rows can change or delete them in any
// order. The exit status is 0 when the command did its work or found nothing to do, 1 when it was
// refused, declined or failed, and 2 when the arguments themselves make no sense, as with "one"
// for a booth number; a well-formed number without a booth, 4, gives 1.
const Case command_cases[] = {
    {"ListShowsEveryBooth",
     {"@", "list"},
     {},
     0,
     "   2  Expired               Ken (anonymous)               1  closed   1/1/2000    ALWAYS\n"},
    {"ListShowsTheDefault",
     {"--config", "@cfg", "@", "list"},
     {},
     0,
     "3  open     never       AFTER_VOTE (default)\n"},
    {"ListShowsADamagedBooth", {"@", "list"}, {}, 0, "0  damaged  never       damaged\n"},
    {"CloseWithoutAConfigurationIsRefused",
     {"@", "close", "1"},
     {},
     1,
     "booth 1 (Seed): it has no options file yet, so who sees its results is the configuration's "
     "RESULTS"},
    {"CloseKeepsTheConfigurationsDefault",
     {"--config", "@cfg", "@", "close", "1"},
     {},
     0,
     "Booth 1 (Seed): closed.\n",
     [](const Scratch& s) {
         // The new file has to state an audience, so the configuration's default is written into
         // it; closing must not change who sees the results. Without --config that default is
         // unknown, and the row before this one is refused.
         EXPECT_EQ(read_file(s / "Seed.opt"), "CLOSED=YES\r\nRESULTS=AFTER_VOTE\r\n");
         // The process id differs from run to run, so the log line is matched in two pieces, one
         // on either side of it.
         EXPECT_NE(read_file(s / "pollwick.log").find("node 0 pid "), std::string::npos);
         EXPECT_NE(read_file(s / "pollwick.log")
                       .find(" note \"Sam Sysop\" booths: closed: booth 1 (Seed, Seed.dat)\n"),
                   std::string::npos)
             << read_file(s / "pollwick.log");
     }},
    {"CloseOfAClosedBoothChangesNothing",
     {"@", "close", "2"},
     {},
     0,
     "Booth 2 (Expired): already closed\n",
     [](const Scratch& s) { EXPECT_FALSE(fs::exists(s / "pollwick.log")); }},
    {"ReopenTakesAPastClosingDayAway",
     {"@", "reopen", "2"},
     {},
     0,
     "reopened, its closing day 1/1/2000 taken away.",
     [](const Scratch& s) {
         // The CLOSES line has to go: with 1/1/2000 left in place, CLOSED=NO would still read as
         // closed. The audience is kept.
         EXPECT_EQ(read_file(s / "Expired.opt"), "CLOSED=NO\r\nRESULTS=ALWAYS\r\n");
     }},
    // A damaged file is repaired with what the door made of it: results
    // for the author alone, never everyone's by default.
    {"ReopenRepairsADamagedFileClosedToCallers",
     {"@", "reopen", "3"},
     {},
     0,
     "reopened.",
     [](const Scratch& s) {
         EXPECT_EQ(read_file(s / "Garbled.opt"), "CLOSED=NO\r\nRESULTS=AUTHOR\r\n");
     }},
    {"ClosesSetsTheDay",
     {"@", "closes", "2", "12/31/2030"},
     {},
     0,
     "closes at the end of 12/31/2030.",
     [](const Scratch& s) {
         // Only the day is replaced; the other two settings come through as they were.
         EXPECT_EQ(read_file(s / "Expired.opt"),
                   "CLOSED=NO\r\nCLOSES=12/31/2030\r\nRESULTS=ALWAYS\r\n");
     }},
    {"ClosesNeverTakesItAway",
     {"@", "closes", "2", "never"},
     {},
     0,
     "has no closing day.",
     [](const Scratch& s) {
         // No closing day is stored as no CLOSES line at all; "never" is just the word used on the
         // command line and in the list.
         EXPECT_EQ(read_file(s / "Expired.opt"), "CLOSED=NO\r\nRESULTS=ALWAYS\r\n");
     }},
    {"ClosesRefusesADayTheMonthHasNot",
     {"@", "closes", "2", "2/30/2030"},
     {},
     2,
     "not a date (M/D/YYYY) or never: \"2/30/2030\""},
    {"AFailedWriteNamesTheBoothAndTheError",
     {"@", "closes", "2", "never"},
     {},
     1,
     "booth 2 (Expired): its options file cannot be written (code 1310 in error.log",
     [](const Scratch& s) {
         // The setup puts a directory where the work file Expired.otp would go, so the write
         // fails. The old options must then still be there byte for byte, closing day included.
         EXPECT_EQ(read_file(s / "Expired.opt"),
                   "CLOSED=NO\r\nCLOSES=1/1/2000\r\nRESULTS=ALWAYS\r\n");
     },
     [](const Scratch& s) { fs::create_directory(s / "Expired.otp"); }},
    {"DeleteAsksAndANoKeepsTheBooth",
     {"@", "delete", "1"},
     "n\n",
     1,
     "booth 1 (Seed): not deleted",
     [](const Scratch& s) { EXPECT_TRUE(fs::exists(s / "Seed.vtd")); }},
    {"DeleteAsksAndAYesDeletes",
     {"@", "delete", "1"},
     "y\n",
     0,
     "Delete booth 1 (Seed) and all its votes? (y/N) Booth 1 (Seed) deleted.\n",
     [](const Scratch& s) {
         EXPECT_FALSE(fs::exists(s / "Seed.dat"));
         EXPECT_FALSE(fs::exists(s / "Seed.vtd"));
         // Both lines of the pair leave the index, so the booths after it move up: Expired is now
         // number 1 and Garbled 2.
         EXPECT_EQ(read_file(s / "booths.dat"),
                   "Expired\r\nExpired.dat\r\nGarbled\r\nGarbled.dat\r\n");
     }},
    {"DeleteWithYesDoesNotAsk",
     {"--yes", "@", "delete", "3"},
     {},
     0,
     "Booth 3 (Garbled) deleted; it had no votes.\n",
     [](const Scratch& s) { EXPECT_FALSE(fs::exists(s / "Garbled.opt")); }},
    {"ResultsAreTheSysopsView",
     {"--config", "@cfg", "@", "results", "1"},
     {},
     0,
     "     67%       2  Library\n"},
    {"NoSuchBooth", {"@", "close", "4"}, {}, 1, "booth 4: there is no such booth (3 listed)"},
    {"NotANumber", {"@", "close", "one"}, {}, 2, "not a booth number: \"one\""},
    {"NoNumber", {"@", "close"}, {}, 2, "a booth number is needed"},
    {"UnknownCommand", {"@", "frobnicate"}, {}, 2, "unknown command \"frobnicate\""},
    {"NoCommand", {"@"}, {}, 2, "no command"},
    {"UnknownOption", {"@", "list", "--every"}, {}, 2, "unknown option \"--every\""},
    // Retired and pending booths are in the list with or without it.
    {"ListAllIsTheList",
     {"@", "list", "--all"},
     {},
     0,
     "   2  Expired               Ken (anonymous)               1  closed   1/1/2000    ALWAYS\n"},
    {"AllGoesWithListAlone", {"@", "close", "1", "--all"}, {}, 2, "--all goes with list"},
};

// Expectations rather than assertions are used inside the loop, so a failing row is reported under
// its name and the remaining rows still run.
TEST(BoothsCommand, EachCommandDoesWhatItSaysAndExitsWithItsCode) {
    for (const Case& c : command_cases) {
        SCOPED_TRACE(c.name);
        const Scratch scratch;
        three_booths(scratch);
        // The setup comes after the booths are written and before the command runs, so it can put
        // an obstacle among finished files.
        if (c.setup) c.setup(scratch);
        std::vector<std::string> args;
        // Only an argument that is exactly "@" or "@cfg" is replaced; options, numbers and dates
        // pass through unchanged.
        for (const std::string& arg : c.args)
            args.push_back(arg == "@"      ? scratch.path()
                           : arg == "@cfg" ? scratch / "door.cfg"
                                           : arg);
        const Result result = run_booths(args, c.input);
        EXPECT_EQ(result.status, c.status) << result.out << result.err;
        // Both streams are joined, output first, so a row does not say which one carries its
        // message. The question of a delete ends without a newline, and the outcome follows it on
        // the same line.
        EXPECT_NE((result.out + result.err).find(c.said), std::string::npos)
            << c.said << "\n---\n"
            << result.out << result.err;
        if (c.check) c.check(scratch);
    }
}

// Moving booths between boards: the export imported into an empty
// directory reports as the same booths, votes, voters and options.
TEST(BoothsCommand, AnExportImportedElsewhereIsTheSameBooths) {
    const Scratch from;
    three_booths(from);
    // Garbled is left out, so the copy is expected to hold the first two booths only.
    const Result exported = run_booths({from.path(), "export", "1", "2"});
    // Everything below depends on this export, so a failure ends the test here.
    ASSERT_EQ(exported.status, 0) << exported.err;
    write_file(from / "export.json", exported.out);

    const Scratch to;
    const Result imported = run_booths({to.path(), "import", from / "export.json"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "Imported \"Seed\" with 3 votes.\nImported \"Expired\" with 1 vote.\n");
    // Votes are compared as bytes, which covers the order of the voters as well as their choices.
    EXPECT_EQ(read_file(to / "Seed.vtd"), read_file(from / "Seed.vtd"));
    EXPECT_EQ(read_file(to / "Expired.dat"), read_file(from / "Expired.dat"));
    EXPECT_EQ(read_file(to / "Expired.opt"), read_file(from / "Expired.opt"));
    // A missing options file carries meaning: the booth follows its board's default. An import
    // that wrote one would fix the audience.
    EXPECT_FALSE(fs::exists(to / "Seed.opt")) << "a seed booth stays one";
    // The header holds the time of the run, so the comparison starts at the first blank line. A
    // report without one makes substr throw, which fails the test.
    const auto report = [](const Scratch& dir) {
        std::string text = run_report({"--voters", dir.path()}).out;
        return text.substr(text.find("\n\n")); // after the header's time
    };
    // The source still has its third booth, so its report is cut just before that one.
    EXPECT_EQ(report(to), report(from).substr(0, report(from).find("\nBooth 3")));

    // Run again, it adds nothing: both subjects are listed.
    const Result again = run_booths({to.path(), "import", from / "export.json"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("booth 1 (Seed): not imported: a booth of that subject is listed"),
              std::string::npos)
        << again.err;
    // Each subject is in the index once, so the refused import left no second pair behind.
    EXPECT_EQ(read_file(to / "booths.dat"), "Seed\r\nSeed.dat\r\nExpired\r\nExpired.dat\r\n");
}

TEST(BoothsCommand, ImportRefusesWhatItCannotTakeWhole) {
    const Scratch to;
    const struct {
        const char* name;
        std::string_view file;
        std::string_view said;
    } cases[] = {
        {"NotJson", "{\"booths\": [", "line 1: unexpected end"},
        {"NoList", "{\"x\": 1}", "no \"booths\" list"},
        {"Unreadable", "{\"booths\": [{\"subject\": \"A\", \"readable\": false}]}",
         "booth 1 (A): not imported: it was not readable when exported"},
        {"VotesWithoutVoters",
         "[{\"subject\": \"B\", \"readable\": true, \"choices\": [{\"text\": \"x\"}], \"total\": "
         "3}]",
         "booth 1 (B): not imported: its voters are not in the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(to / "in.json", c.file);
        const Result result = run_booths({to.path(), "import", to / "in.json"});
        // A file that cannot be parsed and a booth that is turned down give the same status; only
        // the message tells them apart.
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        // A refusal must not even create an empty index.
        EXPECT_FALSE(fs::exists(to / "booths.dat"));
    }
}

} // namespace
} // namespace report_test
