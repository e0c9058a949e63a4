// The six line-oriented drop files: each sample file and its variations,
// read with CR LF and with bare line feeds.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "door/session/drop_files.h"
#include "dropfiles/dropfile_test.h"
#include "support/door_state.h"

namespace {

using namespace dropfile_test;
using namespace std::string_literals;

// Writes drop files into a scratch directory, runs the door's readers on them and compares the
// door state they leave with an expected Record. A Format ties a file name to its reader, its line
// counts and the record its sample must give. A Case names lines to replace in that sample and how
// the record changes, and check runs each case through read. The readers take no arguments and
// return nothing, so everything passes through global state: reset_record must come before a
// reader and current_record after it. Files that must be refused go through failure_output
// instead.
struct Format {
    const char* file;
    // Finds its file through the global directory that reset_record sets, and leaves its results
    // in globals, so two reads without a reset between them could mix their values.
    void (*reader)();
    // The sample may hold more lines than this but not fewer, since the tests take this many from
    // its start without a bounds check.
    std::size_t lines_read;
    Record record;                  // of the sample file
    // Differs from lines_read where the last line is optional. The shortage test cuts the file to
    // one line less than this, so a value too high would make it expect a failure from a file the
    // reader accepts.
    std::size_t lines_required = 0; // 0: all that are read
};

// Members not named here take Record's default initializers, and the same holds for the other five
// samples.
const Format door_sys{"DOOR.SYS", ReadDoorSys, 36,
                      Record{.user = "Ada Lovelace",
                             .city = "London, UK",
                             .phone = "555-0100",
                             .alias = "Countess",
                             .ansi = 1,
                             .security = 110,
                             .minutes = 45,
                             .node = 3,
                             .port = 2,
                             .baud = 38400}};
// The user name comes from two lines, first name and last name, joined by a blank. The alias
// repeats it, so a case that edits either line must change both members.
const Format dorinfo{"DORINFO1.DEF", ReadDorInfo, 12,
                     Record{.user = "JOHN SMITH",
                            .city = "Springfield, IL",
                            .alias = "JOHN SMITH",
                            .security = 30,
                            .minutes = 25,
                            .port = 1,
                            .baud = 2400}};
const Format callinfo{"CALLINFO.BBS", ReadCallInfo, 35,
                      Record{.user = "Grace Hopper",
                             .city = "Arlington, VA",
                             .phone = "703-555-0199",
                             .alias = "Grace Hopper",
                             .security = 50,
                             .minutes = 90,
                             .node = 4,
                             .error_correcting = 1,
                             .port = 3,
                             .baud = 19200}};
const Format sfdoors{"SFDOORS.DAT", ReadSFDoors, 24,
                     Record{.user = "Alan Turing",
                            .alias = "Alan Turing",
                            .security = 20,
                            .minutes = 75,
                            .node = 5,
                            .error_correcting = 1,
                            .port = 4,
                            .baud = 9600}};
const Format chain{"CHAIN.TXT", ReadChainTxt, 21,
                   Record{.user = "Hedy Lamarr",
                          .alias = "Hedy",
                          .security = 200,
                          .minutes = 90,
                          .port = 1,
                          .baud = 28800}};
// Reads 19 lines but needs 18: the last is the alias, and a file that ends before it gives the
// user name as alias.
const Format tribbs{"TRIBBS.SYS", ReadTriBBS, 19,
                    Record{.user = "Emmy Noether",
                           .phone = "555-0142",
                           .alias = "Emmy",
                           .security = 150,
                           .minutes = 120,
                           .node = 6,
                           .error_correcting = 1,
                           .port = 4,
                           .baud = 57600},
                    18};

// The tests that must hold for every format loop over this table, so a format left out of it would
// miss the line end, name case and failure checks.
const Format* const formats[] = {&door_sys, &dorinfo, &callinfo, &sfdoors, &chain, &tribbs};

struct Edit {
    std::size_t line; // from 1
    std::string text;
};

struct Case {
    const char* name;
    std::vector<Edit> edits;
    // A plain function pointer, so the lambdas given here cannot capture. That is why the long
    // texts they use are constants at namespace scope.
    void (*expect)(Record&); // what changes from the sample's record
};

// Twenty characters longer than the 80 a text field keeps, so a reader that does not cut, or cuts
// elsewhere, gives a record unlike cut_text.
const std::string long_text(100, 'x');
const std::string cut_text(80, 'x');
// A field a BBS stored longer than a line holds, its tail a number: read
// as the next line it would shift every later field.
const std::string over_long = std::string(1020, 'C') + "32000";
// What remains of over_long in an 80-character field: all C, with none of the digits from its
// tail.
const std::string cut_c(80, 'C');

// Gives each test its own directory and puts the door's globals back afterwards. Members are
// destroyed in reverse order, so the scratch directory goes first and the saved state is restored
// last.
class TextDropFile : public ::testing::Test {
    testing_support::SavedDoorState saved_state_; // first, so it goes after TearDown

  protected:
    // Needed even though read resets again: some tests run a reader through failure_output without
    // calling read, and they rely on the directory set here.
    void SetUp() override { reset_record(scratch.path()); }

    // The record read from a file of these bytes, written as name.
    Record read(const Format& format, const std::string& bytes, const std::string& name) {
        // Clears what the previous read left, so a field the reader fails to set cannot pass by
        // keeping the right value from an earlier case.
        reset_record(scratch.path());
        scratch.write(name, bytes);
        // A reader that cannot accept its file ends the program, which here would be the test run
        // itself. Use read for files that must be accepted and failure_output for the rest.
        format.reader();
        // The next read may use the same name in another letter case. With DOOR.SYS left behind, a
        // reader looking for door.sys could find the old file instead.
        std::filesystem::remove(scratch / name);
        return current_record();
    }

    // Runs each case twice, once per line end, so a case states its edits and expected change a
    // single time. An empty expect function means the edit must not alter the record at all.
    void check(const Format& format, std::span<const Case> cases) {
        for (const Case& c : cases) {
            // Loaded afresh for each case, so the edits of one do not carry over into the next.
            std::vector<std::string> lines = fixture_lines(format.file);
            for (const Edit& edit : c.edits) lines.at(edit.line - 1) = edit.text;
            // A copy of the sample's record: expect changes just the members the edit should
            // affect, and the comparison then also catches a later field that shifted.
            Record expected = format.record;
            c.expect(expected);
            for (const char* line_end : {"\r\n", "\n"})
                EXPECT_EQ(read(format, joined(lines, line_end), format.file), expected)
                    << format.file << ": " << c.name
                    << (line_end[0] == '\r' ? " (CR LF)" : " (LF)");
        }
    }

    ScratchDirectory scratch;
};

TEST_F(TextDropFile, SampleIsReadWhateverTheLineEndsAndTheNameCase) {
    for (const Format* format : formats) {
        const std::vector<std::string> lines = fixture_lines(format->file);
        // Drops whatever the sample holds after the last line the reader uses, to show that the
        // reader does not depend on it.
        const std::vector<std::string> exact(lines.begin(), lines.begin() + format->lines_read);
        std::string lower = format->file;
        // The cast to unsigned char matters because tolower is undefined for negative values other
        // than EOF, and a plain char may be negative.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string mixed = lower;
        // Puts back the first letter alone, as in Door.sys, a spelling that is neither the
        // all-capital nor the all-lower-case name.
        mixed[0] = format->file[0];
        std::string unended = joined(exact, "\n");
        // joined ends the last line too, so removing one character leaves the final line closed by
        // the end of the file. This works because the line end here is a single line feed.
        unended.pop_back();
        const struct {
            const char* how;
            std::string bytes;
            std::string name;
        } variants[] = {
            {"CR LF", joined(lines, "\r\n"), format->file},
            {"LF", joined(lines, "\n"), format->file},
            {"nothing after the last line read", joined(exact, "\r\n"), format->file},
            {"last line without its line end", unended, format->file},
            {"lower-case name", joined(lines, "\r\n"), lower},
            {"mixed-case name", joined(lines, "\n"), mixed},
        };
        for (const auto& v : variants) {
            EXPECT_EQ(read(*format, v.bytes, v.name), format->record)
                << format->file << ", " << v.how;
            // The global must hold the name as it stands on disk, not the capitals the format is
            // known by, since error messages quote the path to the user.
            EXPECT_EQ(gfilename, scratch / v.name) << format->file << ", " << v.how;
        }
    }
}

TEST_F(TextDropFile, DoorSys) {
    const Case cases[] = {
        {"COM1:", {{1, "COM1:"}}, [](Record& r) { r.port = 1; }},
        {"COM1", {{1, "COM1"}}, [](Record& r) { r.port = 1; }},
        {"COM5: of a descriptor number", {{1, "COM5:"}}, [](Record& r) { r.port = 5; }},
        {"COM0:STDIO is local whatever the rate",
         {{1, "COM0:STDIO"}},
         [](Record& r) { r.port = 0, r.baud = 0; }},
        {"COM0: is local", {{1, "COM0:"}}, [](Record& r) { r.port = 0, r.baud = 0; }},
        {"three characters give port 0", {{1, "COM"}}, [](Record& r) { r.port = 0, r.baud = 0; }},
        {"first three characters unread", {{1, "XYZ3"}}, [](Record& r) { r.port = 3; }},
        {"rate is a long", {{2, "115200 baud"}}, [](Record& r) { r.baud = 115200; }},
        {"number rule: blanks, sign, digits", {{4, " \t+12abc"}}, [](Record& r) { r.node = 12; }},
        {"number rule: negative", {{15, "-3"}}, [](Record& r) { r.security = -3; }},
        {"number rule: no digits", {{19, "x5"}}, [](Record& r) { r.minutes = 0; }},
        {"number rule: low 16 bits", {{15, "70000"}}, [](Record& r) { r.security = 4464; }},
        {"minutes held at the field's top", {{19, "70000"}}, [](Record& r) { r.minutes = 32767; }},
        {"32768 minutes do not turn negative",
         {{19, "32768"}},
         [](Record& r) { r.minutes = 32767; }},
        {"minutes past 32 bits held too",
         {{19, "99999999999"}},
         [](Record& r) { r.minutes = 32767; }},
        {"negative minutes held at the bottom",
         {{19, "-40000"}},
         [](Record& r) { r.minutes = -32768; }},
        {"gr", {{20, "gr"}}, [](Record& r) { r.ansi = 0; }},
        {"NG", {{20, "NG"}}, [](Record& r) { r.ansi = 0; }},
        {"GR with a blank", {{20, "GR "}}, [](Record& r) { r.ansi = 0; }},
        {"long texts cut to 80",
         {{10, long_text}, {11, long_text}, {12, long_text}, {36, long_text}},
         [](Record& r) { r.user = r.city = r.phone = r.alias = cut_text; }},
        {"empty alias stays empty", {{36, ""}}, [](Record& r) { r.alias = ""; }},
        {"over-long city before the level", {{11, over_long}}, [](Record& r) { r.city = cut_c; }},
        {"over-long unused line", {{13, over_long}}, [](Record&) {}},
    };
    check(door_sys, cases);
}

// Unlike DOOR.SYS, port 0 leaves the rate alone, so the COM0 case changes the port and keeps 2400.
TEST_F(TextDropFile, DorInfo) {
    // The 80-character limit applies to the joined name, not to each part. JOHN and the blank take
    // 5 characters, leaving 75 for the last name; a first name of 100 characters fills the field
    // and pushes SMITH out entirely.
    const Case cases[] = {
        {"empty last name keeps the blank",
         {{8, ""}},
         [](Record& r) { r.user = r.alias = "JOHN "; }},
        {"joined name cut to 80",
         {{7, long_text}, {8, "SMITH"}},
         [](Record& r) { r.user = r.alias = cut_text; }},
        {"last name cut where the name reaches 80",
         {{8, long_text}},
         [](Record& r) { r.user = r.alias = "JOHN " + std::string(75, 'x'); }},
        {"rate taken whatever the port", {{4, "COM0"}}, [](Record& r) { r.port = 0; }},
        {"rate with its format", {{5, "19200 BAUD,N,8,1"}}, [](Record& r) { r.baud = 19200; }},
        {"graphics 2 is plain", {{10, "2"}}, [](Record& r) { r.ansi = 0; }},
        {"graphics 0 is plain", {{10, "0"}}, [](Record& r) { r.ansi = 0; }},
        {"over-long city before the level", {{9, over_long}}, [](Record& r) { r.city = cut_c; }},
        {"over-long last name before the level",
         {{8, over_long}},
         [](Record& r) { r.user = r.alias = "JOHN " + std::string(75, 'C'); }},
        {"32768 minutes held", {{12, "32768"}}, [](Record& r) { r.minutes = 32767; }},
    };
    check(dorinfo, cases);
}

TEST_F(TextDropFile, CallInfo) {
    // An unknown code such as 9 or -1 sets nothing, so the rate stays at the 0 it had after the
    // reset. The code keeps its low 16 bits: 65540 is 65536 + 4, so it acts as code 4, which is
    // 19200 and equals the sample's rate.
    const Case cases[] = {
        {"rate code 0", {{2, "0"}}, [](Record& r) { r.baud = 2400; }},
        {"rate code 1", {{2, "1"}}, [](Record& r) { r.baud = 300; }},
        {"rate code 2", {{2, "2"}}, [](Record& r) { r.baud = 1200; }},
        {"rate code 3", {{2, "3"}}, [](Record& r) { r.baud = 9600; }},
        {"rate code 5 is local", {{2, "5"}}, [](Record& r) { r.baud = 0; }},
        {"rate code 9 leaves the rate", {{2, "9"}}, [](Record& r) { r.baud = 0; }},
        {"rate code -1 leaves the rate", {{2, "-1"}}, [](Record& r) { r.baud = 0; }},
        {"rate code's low 16 bits", {{2, "65540"}}, [](Record& r) { r.baud = 19200; }},
        {"Color is plain", {{6, "Color"}}, [](Record& r) { r.ansi = 0; }},
        {"port rule", {{29, "COM1"}}, [](Record& r) { r.port = 1; }},
        {"other connection text",
         {{33, "MNP/ARQ connection"}},
         [](Record& r) { r.error_correcting = 0; }},
        {"no connection text", {{33, ""}}, [](Record& r) { r.error_correcting = 0; }},
        {"over-long city before the level", {{3, over_long}}, [](Record& r) { r.city = cut_c; }},
        {"32768 minutes held", {{5, "32768"}}, [](Record& r) { r.minutes = 32767; }},
    };
    check(callinfo, cases);
}

// The port here is read as a number from the first character, so COM2 has no leading digits and
// gives 0. The rate stays at 9600, as port 0 does not imply a local caller in this format.
TEST_F(TextDropFile, SFDoors) {
    const Case cases[] = {
        {"port is a plain number", {{6, "COM2"}}, [](Record& r) { r.port = 0; }},
        {"True is plain", {{10, "True"}}, [](Record& r) { r.ansi = 0; }},
        {"FALSE is not error-correcting",
         {{21, "FALSE"}},
         [](Record& r) { r.error_correcting = 0; }},
        {"true is not error-correcting", {{21, "true"}}, [](Record& r) { r.error_correcting = 0; }},
        {"long name cut, alias too",
         {{2, long_text}},
         [](Record& r) { r.user = r.alias = cut_text; }},
        {"over-long name before the rate and level",
         {{2, over_long}},
         [](Record& r) { r.user = r.alias = cut_c; }},
        {"32768 minutes held", {{7, "32768"}}, [](Record& r) { r.minutes = 32767; }},
    };
    check(sfdoors, cases);
}

// Time comes in seconds and is divided by 60 towards zero: 3599 gives 59, and 150.75 loses its
// fraction first and gives 2.
TEST_F(TextDropFile, ChainTxt) {
    // The division must happen before the value is narrowed to 16 bits. 32768 seconds is 546
    // minutes, but narrowed first it would be negative; 120000 gives 2000 in the same way.
    // 99999999 seconds is 1666666 minutes, too many for the field, so it is held at 32767.
    const Case cases[] = {
        {"3600 seconds", {{16, "3600"}}, [](Record& r) { r.minutes = 60; }},
        {"3599 seconds", {{16, "3599"}}, [](Record& r) { r.minutes = 59; }},
        {"fraction ignored", {{16, "150.75"}}, [](Record& r) { r.minutes = 2; }},
        {"32767 seconds", {{16, "32767"}}, [](Record& r) { r.minutes = 546; }},
        {"past 32767 does not turn negative", {{16, "32768"}}, [](Record& r) { r.minutes = 546; }},
        {"a long allowance", {{16, "120000"}}, [](Record& r) { r.minutes = 2000; }},
        {"beyond the field held at its top",
         {{16, "99999999"}},
         [](Record& r) { r.minutes = 32767; }},
        {"negative seconds", {{16, "-120"}}, [](Record& r) { r.minutes = -2; }},
        {"graphics 0 is plain", {{14, "0"}}, [](Record& r) { r.ansi = 0; }},
        {"empty alias is not replaced", {{2, ""}}, [](Record& r) { r.alias = ""; }},
        {"port is a plain number", {{21, "COM1"}}, [](Record& r) { r.port = 0; }},
        {"long texts cut",
         {{2, long_text}, {3, long_text}},
         [](Record& r) { r.user = r.alias = cut_text; }},
        {"over-long name before the level", {{3, over_long}}, [](Record& r) { r.user = cut_c; }},
        {"seconds past 32 bits held", {{16, "99999999999"}}, [](Record& r) { r.minutes = 32767; }},
    };
    check(chain, cases);
}

TEST_F(TextDropFile, TriBBS) {
    // An alias line that is present but empty gives an empty alias. The user name steps in when
    // the line is absent, which a later test covers, so a reader must tell the two apart.
    const Case cases[] = {
        {"N is plain", {{6, "N"}}, [](Record& r) { r.ansi = 0; }},
        {"y is plain", {{6, "y"}}, [](Record& r) { r.ansi = 0; }},
        {"N is not error-correcting", {{16, "N"}}, [](Record& r) { r.error_correcting = 0; }},
        {"y is not error-correcting", {{16, "y"}}, [](Record& r) { r.error_correcting = 0; }},
        {"empty alias is not replaced", {{19, ""}}, [](Record& r) { r.alias = ""; }},
        {"rate is a long", {{13, "115200"}}, [](Record& r) { r.baud = 115200; }},
        {"long phone cut", {{8, long_text}}, [](Record& r) { r.phone = cut_text; }},
        {"over-long name before the level", {{2, over_long}}, [](Record& r) { r.user = cut_c; }},
        {"over-long phone before the node and port",
         {{8, over_long}},
         [](Record& r) { r.phone = cut_c; }},
        {"32768 minutes held", {{7, "32768"}}, [](Record& r) { r.minutes = 32767; }},
    };
    check(tribbs, cases);
}

// The booth files keep a name without its control characters, a NUL would
// cut it short and text mode drops a lone CR: any of them could make the
// name another caller's, so the name is refused. Code page 437 letters stay.
TEST_F(TextDropFile, NamesThatCouldPassForAnothersAreRefused) {
    // Every line that feeds the user name in each format. DORINFO1.DEF appears twice because
    // either half of its name could carry the bad character.
    const struct {
        const Format* format;
        std::size_t line;
    } name_lines[] = {{&door_sys, 10}, {&dorinfo, 7}, {&dorinfo, 8}, {&callinfo, 1},
                      {&sfdoors, 2},   {&chain, 3},   {&tribbs, 2}};
    // The s suffix on the second name keeps the characters after the NUL. Without it the string
    // would stop there and become a harmless Sam Sysop, and the case would test nothing.
    const std::string hostile[] = {"Sam Sysop\x01", "Sam Sysop\0x"s, "Sam Sy\rsop",
                                   "Sam\x1B[2JSysop", "Sam Sysop\x7F"};
    for (const auto& [format, line] : name_lines) {
        std::vector<std::string> lines = fixture_lines(format->file);
        for (const std::string& name : hostile) {
            lines.at(line - 1) = name;
            // The returned record is not needed: a refused name does not stop the reader, and
            // caller_name_problem judges the state this read leaves behind. It must therefore be
            // asked before the next reset.
            read(*format, joined(lines, "\r\n"), format->file);
            EXPECT_EQ(door::caller_name_problem(), "\xFE ERROR: The caller's name in " +
                                                       (scratch / format->file) +
                                                       " holds control characters!\a\a\n")
                << format->file << " line " << line << ": " << testing::PrintToString(name);
        }
        // Both special bytes, 0x81 and 0x9B, are above 0x7F. Where char is signed they are
        // negative, so a plain comparison with the blank would take them for control characters.
        lines.at(line - 1) = "M\x81ller \x9B";
        read(*format, joined(lines, "\n"), format->file);
        EXPECT_EQ(door::caller_name_problem(), std::nullopt) << format->file;
    }
}

// Hostile files as a BBS that stores long fields or control bytes writes them.
TEST_F(TextDropFile, HostileFixtures) {
    Record long_city = door_sys.record;
    long_city.city = cut_c;
    // The fixture is stored under its own name but written as DOOR.SYS, the name the reader looks
    // for. Equality of the whole record shows that the long line did not displace the fields after
    // it.
    EXPECT_EQ(read(door_sys, file_bytes(fixture_path("DOOR-LONGCITY.SYS")), "DOOR.SYS"), long_city);
    EXPECT_EQ(door::caller_name_problem(), std::nullopt);
    for (const auto& [fixture, format] :
         {std::pair{"DOOR-CTRLNAME.SYS", &door_sys}, std::pair{"CHAIN-CRNAME.TXT", &chain}}) {
        read(*format, file_bytes(fixture_path(fixture)), format->file);
        EXPECT_NE(door::caller_name_problem(), std::nullopt) << fixture;
    }
}

// Each reader ends the program with exit code 1 and a message naming the full path.
TEST_F(TextDropFile, FailuresEndTheProgram) {
    using Arrange =
        void (*)(const ScratchDirectory&, const std::string& name, const std::string& short_file);
    // The wording and the order of the closing control characters differ between the failures, so
    // each row holds the exact text on both sides of the path.
    const struct {
        const char* how;
        Arrange arrange;
        const char* before_path;
        const char* after_path;
    } cases[] = {
        {"missing", [](const ScratchDirectory&, const std::string&, const std::string&) {},
         "\xFE ERROR: ", " not found!\a\a\n"},
        {"directory at the name",
         [](const ScratchDirectory& dir, const std::string& name, const std::string&) {
             // The name exists, so the search succeeds and the failure must be reported as one of
             // opening, not as a missing file.
             std::filesystem::create_directory(dir / name);
         },
         "\xFE ERROR opening file: ", "!\a\a\n"},
        {"one line short",
         [](const ScratchDirectory& dir, const std::string& name, const std::string& short_file) {
             dir.write(name, short_file);
         },
         "\xFE Error reading file: ", "!\n\a\a"},
    };
    for (const Format* format : formats) {
        const std::vector<std::string> lines = fixture_lines(format->file);
        // For TRIBBS.SYS this is 18, so its short file has 17 lines. Cutting from lines_read would
        // leave 18, which the reader accepts.
        const std::size_t required =
            format->lines_required != 0 ? format->lines_required : format->lines_read;
        const std::string short_file =
            joined(std::vector<std::string>(lines.begin(), lines.begin() + required - 1), "\r\n");
        for (const auto& c : cases) {
            // A new directory for each failure, because a directory or short file left at the name
            // by one case would spoil the next.
            ScratchDirectory dir;
            reset_record(dir.path());
            c.arrange(dir, format->file, short_file);
            EXPECT_EQ(failure_output(format->reader, dir),
                      c.before_path + (dir / format->file) + c.after_path)
                << format->file << ", " << c.how;
        }
    }
}

TEST_F(TextDropFile, MissingDirectoryIsReportedWithTheFullName) {
    // Replaces the directory set by SetUp. The closing slash is required, since the reader puts
    // the file name straight after this text.
    std::snprintf(doorfilepath, sizeof doorfilepath, "%s/nowhere/", scratch.path().c_str());
    EXPECT_EQ(failure_output(ReadDoorSys, scratch),
              "\xFE ERROR: " + scratch.path() + "/nowhere/DOOR.SYS not found!\a\a\n");
}

TEST_F(TextDropFile, ShortFileUnderALowerCaseNameIsNamedAsFound) {
    std::vector<std::string> lines = fixture_lines("TRIBBS.SYS");
    // One line fewer than the 18 the reader needs, so the file is found and opened but runs out
    // while being read.
    lines.resize(17);
    scratch.write("tribbs.sys", joined(lines, "\n"));
    EXPECT_EQ(failure_output(ReadTriBBS, scratch),
              "\xFE Error reading file: " + (scratch / "tribbs.sys") + "!\n\a\a");
}

// TriBBS writes the file without the alias line, IcyBoard also without the
// birth date; both end where line 19 would start.
TEST_F(TextDropFile, TriBBSWithoutTheAliasLineTakesTheUserName) {
    const struct {
        const char* fixture;
        const char* line_end;
        Record record;
    } shapes[] = {
        {"TRIBBS-18.SYS", "\r\n",
         Record{.user = "Emmy Noether",
                .phone = "555-0142",
                .alias = "Emmy Noether",
                .ansi = 1,
                .security = 150,
                .minutes = 120,
                .node = 6,
                .error_correcting = 1,
                .port = 4,
                .baud = 57600}},
        {"TRIBBS-ICYBOARD.SYS", "\n",
         Record{.user = "Grace Hopper",
                .phone = "555-0199",
                .alias = "Grace Hopper",
                .ansi = 0,
                .security = 20,
                .minutes = 30,
                .node = 2,
                .port = 1,
                .baud = 115200}},
    };
    for (const auto& shape : shapes) {
        const std::vector<std::string> lines = fixture_lines(shape.fixture);
        // Guards the fixture itself: a nineteenth line would supply an alias, and the test would
        // no longer exercise the fallback to the user name.
        EXPECT_EQ(lines.size(), 18u) << shape.fixture;
        const std::string bytes = joined(lines, shape.line_end);
        EXPECT_EQ(read(tribbs, bytes, "TRIBBS.SYS"), shape.record) << shape.fixture;
    }
}

} // namespace
