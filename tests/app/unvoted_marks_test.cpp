// MARK_UNVOTED: the listing marks the open booths that the caller's record
// of booths voted on does not hold, and every votes writer keeps that
// record, a hint that voted_yet's scan mends.
#include <sys/stat.h>

#include "app/booths/io.h"
#include "app/booths/multivote.h"
#include "app/booths/records.h"
#include "app/booths/voter_record.h"
#include "booth_session.h"
#include "door/session/settings.h"

namespace booth_test {
namespace {

// One fixed date for every caller, so nothing a test writes depends on the day it runs.
booths::Caller as_caller(const std::string& name) {
    return booths::caller_named(name, {21, 12, 1996, 6});
}

// Goes straight to the votes writer, past the menu. The ASSERT leaves only this helper when it
// fails, so the calling test runs on with the failure noted.
void vote(const std::string& name, const std::string& vtd, int choice = 1) {
    ASSERT_EQ(booths::append_vote(as_caller(name), vtd, choice), booths::Code::none);
}

// No new choice means the caller's line is dropped: "1Night Owl" alone in a votes file leaves an
// empty file.
void withdraw(const std::string& name, const std::string& vtd) {
    ASSERT_EQ(booths::rewrite_voter_records(as_caller(name), vtd, std::nullopt),
              booths::Code::none);
}

// The booths the record on disk holds, by definition file.
std::vector<std::string> recorded(const std::string& name) {
    // The same stored form of the name, at most 80 long, picks the file and is handed to parse, so
    // a name given with control bytes leads to the record of the name without them.
    const std::string path = voter_record::record_name(booths::io::stored_text(name, 80));
    // A missing file and a record without booths both come back as an empty list.
    if (!file_exists(path)) return {};
    const auto entries = voter_record::parse(read_file(path), booths::io::stored_text(name, 80));
    // No expected list holds this text, so a damaged record fails a comparison instead of passing
    // for an empty one.
    if (!entries) return {"(damaged)"};
    std::vector<std::string> names;
    for (const voter_record::Entry& entry : *entries) names.push_back(entry.definition);
    // Sorted, so the expected lists need not follow the order in which the votes were cast.
    std::sort(names.begin(), names.end());
    return names;
}

// Three booths, none voted on, with record keeping switched on. A test changes votes through the
// booths writers, or writes the files itself to stand for another door or node, then compares the
// rows that listing() draws, or the set that recorded() reads back from disk. Writers are given
// the votes file, such as First.vtd, while the record's entries carry the definition file,
// First.dat.
class MarkingUnvoted : public BoothSession {
  protected:
    void SetUp() override {
        BoothSession::SetUp();
        voter_record::keep(true);
        for (const char* name : {"First", "Second", "Third"}) {
            StoredBooth booth;
            booth.subject = name;
            booth.filename = std::string(name) + ".dat";
            store(booth);
        }
    }
    void TearDown() override {
        // The switch is a free function's state and not part of the fixture, so it would stay on
        // for the tests that follow.
        voter_record::keep(false);
        BoothSession::TearDown();
    }
    // The listing's rows 1-4 without ANSI, as Night Owl sees them.
    std::vector<std::string> listing() {
        // Keys left over from an earlier step would otherwise be taken as answers by this run.
        console.keys.clear();
        OrbAnsiColor = 0;
        OrbClrScr();
        EXPECT_TRUE(run([] { list_booth(); }));
        // Element 0 is the header, so element n is the booth listed as number n: listing()[1] is
        // First until the list of booths changes.
        return {row(1), row(2), row(3), row(4)};
    }
};

// The legend follows the plain header after three spaces. Cases with another legend on the line
// build theirs from plain_header.
const std::string marked_header = "Booth#  Booth Subject   ! unvoted";
const std::string plain_header = "Booth#  Booth Subject";

// arrange is a plain function pointer, which only a lambda without captures converts to. An
// arrange step therefore has no fixture at hand and works through free functions and globals.
struct MarksCase {
    const char* name;
    void (*arrange)();
    std::vector<std::string> rows; // the listing's rows 1-4
};
// GoogleTest finds this by its name and prints the case's name in a failure, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const MarksCase& c, std::ostream* out) {
    *out << c.name;
}

// The two header strings must stay defined above this table: all three are initialised at start-up
// in the order they stand, and the rows copy the headers.
const MarksCase marks_cases[] = {
    {"NoVoteMarksEveryBooth",
     [] {},
     {marked_header, "1       First !", "2       Second !", "3       Third !"}},
    {"VotedBoothsAreUnmarked",
     [] {
         vote("Night Owl", "First.vtd");
         // Another caller's vote: Second keeps its mark for Night Owl.
         vote("Ada", "Second.vtd");
         // Choice 2 clears the mark just as choice 1 does, since the record tells that a vote was
         // cast and not which.
         vote("Night Owl", "Third.vtd", 2);
     },
     {marked_header, "1       First", "2       Second !", "3       Third"}},
    {"AWithdrawnVoteIsMarkedAgain",
     [] {
         vote("Night Owl", "First.vtd");
         vote("Night Owl", "Second.vtd");
         withdraw("Night Owl", "First.vtd");
     },
     {marked_header, "1       First !", "2       Second", "3       Third !"}},
    {"ABoothDeletedAndCreatedAgainUnderItsNameIsAnotherBooth",
     [] {
         vote("Night Owl", "First.vtd");
         vote("Night Owl", "Second.vtd");
         vote("Night Owl", "Third.vtd");
         // Night Owl's record still has an entry for First.dat after this. The booth made below
         // under the same file name is marked all the same, so the file name alone does not make
         // an entry match.
         ASSERT_EQ(booths::delete_booth_files(as_caller("Sam Sysop"), "First.dat").code,
                   booths::Code::none);
         StoredBooth again;
         again.subject = "First again";
         again.filename = "First.dat";
         write_file(again.filename, definition_bytes(again));
         // Added at the end of the list, so the new booth is number 3 and Second and Third move up
         // to 1 and 2.
         append_file("booths.dat", crlf({again.subject, again.filename}));
     },
     {plain_header + "   ! unvoted", "1       Second", "2       Third", "3       First again !"}},
    {"ADamagedRecordIsIgnored",
     [] {
         vote("Night Owl", "First.vtd");
         vote("Night Owl", "Second.vtd");
         const std::string path = voter_record::record_name("Night Owl");
         std::string bytes = read_file(path);
         // One bit changes and the length stays the same. Second is marked again too, although its
         // own line was not touched: damage inside the record discards all of it.
         bytes[40] ^= 1; // in the first booth's line
         write_file(path, bytes);
     },
     {marked_header, "1       First !", "2       Second !", "3       Third !"}},
    {"ATornRecordIsIgnored",
     [] {
         vote("Night Owl", "First.vtd");
         const std::string path = voter_record::record_name("Night Owl");
         const std::string bytes = read_file(path);
         // A single vote makes a record with no lines after END, so the three bytes cut here come
         // off the record itself and none of it is used.
         write_file(path, bytes.substr(0, bytes.size() - 3));
     },
     {marked_header, "1       First !", "2       Second !", "3       Third !"}},
    {"ATornLastLineLosesThatBoothAlone",
     [] {
         vote("Night Owl", "First.vtd");
         vote("Night Owl", "Second.vtd"); // a line after the record
         const std::string path = voter_record::record_name("Night Owl");
         const std::string bytes = read_file(path);
         // The same cut of three bytes now falls in the line the second vote appended. The record
         // before it is whole, so First stays unmarked.
         write_file(path, bytes.substr(0, bytes.size() - 3));
     },
     {marked_header, "1       First", "2       Second !", "3       Third !"}},
    {"ANameThatDiffersInCaseIsAnotherCaller",
     [] { vote("night owl", "First.vtd"); },
     {marked_header, "1       First !", "2       Second !", "3       Third !"}},
    // The booth files keep no control byte of a name, so these are one caller.
    {"ControlBytesAreNoPartOfTheName",
     [] { vote("Night\x01 Owl\x7F", "First.vtd"); },
     {marked_header, "1       First", "2       Second !", "3       Third !"}},
    {"AClosedBoothIsMarkedClosedOnly",
     [] {
         // With closing on, Third shows the closed mark alone, though Night Owl has not voted
         // there either. First, open and without a vote, shows that the unvoted mark still works
         // beside it.
         features::current.closing = true;
         write_file("Third.opt", "CLOSED=YES\r\nRESULTS=ALWAYS\r\n");
         vote("Night Owl", "Second.vtd");
     },
     {plain_header + "   * closed  ! unvoted", "1       First !", "2       Second",
      "3       Third *"}},
    {"AVoteNoRecordKnowsOfIsMarked",
     [] { write_file("First.vtd", "1Night Owl\r\n"); }, // cast by a door without the setting
     {marked_header, "1       First !", "2       Second !", "3       Third !"}},
};

class MarksTable : public MarkingUnvoted, public ::testing::WithParamInterface<MarksCase> {};

TEST_P(MarksTable, TheListingMarksWhatTheRecordDoesNotHold) {
    // An ASSERT that fails inside arrange leaves only the lambda, and the listing is still drawn
    // and compared.
    GetParam().arrange();
    EXPECT_EQ(listing(), GetParam().rows);
    // The screen must not name the error log: a damaged or torn record counts as no record and the
    // caller is told nothing.
    EXPECT_FALSE(find("ERROR.LOG"));
}

// The case names become part of the test names, so each must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, MarksTable, ::testing::ValuesIn(marks_cases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(MarkingUnvoted, TheScanOfAVoteTheRecordLacksMendsIt) {
    // Written past the votes writers, so the record knows nothing of this vote.
    write_file("First.vtd", "1Night Owl\r\n");
    vote("Night Owl", "Second.vtd");
    // Leaves the record without Second. The line written next puts the vote back in the votes file
    // only, so First and Second are now both voted on and both missing from the record.
    withdraw("Night Owl", "Second.vtd");
    write_file("Second.vtd", "2Night Owl\r\n"); // voted again by a door without the setting
    ASSERT_EQ(listing()[1], "1       First !");
    // The menu's vote asks voted_yet first: "already voted", and the record mended.
    for (const char* booth : {"First.dat", "Second.dat", "Third.dat"}) {
        // voted_yet looks at the selected booth, so each booth is selected before its scan. Third
        // has no vote, and its scan must not add it.
        select(booth);
        voted_yet();
    }
    EXPECT_EQ(listing(), (std::vector<std::string>{plain_header + "   ! unvoted", "1       First",
                                                   "2       Second", "3       Third !"}));
    EXPECT_EQ(recorded("Night Owl"), (std::vector<std::string>{"First.dat", "Second.dat"}));
    // A record that holds a booth the votes file does not is mended too.
    write_file("Second.vtd", "");
    // The votes file is empty now while the record still lists Second. The scan takes that entry
    // out and leaves First's alone.
    select("Second.dat");
    voted_yet();
    listing();
    EXPECT_EQ(recorded("Night Owl"), (std::vector<std::string>{"First.dat"}));
}

TEST_F(MarkingUnvoted, AWalkMendsTheRecordOnceAtItsEnd) {
    write_file("First.vtd", "1Night Owl\r\n");
    write_file("Third.vtd", "1Night Owl\r\n");
    std::vector<booths::fault_seam::FsCall> calls;
    // The seam writes to this vector until it is handed nullptr, so the vector must outlive the
    // recording.
    booths::fault_seam::record_calls(&calls);
    type("n"); // Second, offered
    ASSERT_TRUE(run([] { vote_new(); }));
    booths::fault_seam::record_calls(nullptr);
    EXPECT_EQ(recorded("Night Owl"), (std::vector<std::string>{"First.dat", "Third.dat"}));
    // The walk finds two votes the record lacks, First's and Third's, yet only one rename lands on
    // the record: both go into a single write.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const booths::fault_seam::FsCall& call) {
                                return call.kind == booths::fault_seam::FsCall::Kind::rename &&
                                       call.target == voter_record::record_name("Night Owl");
                            }),
              1);
}

TEST_F(MarkingUnvoted, AVoteOnAnotherNodeShowsInTheNextListing) {
    // A listing before the change, so that anything kept from this first look has to be given up
    // by the next listing.
    ASSERT_EQ(listing()[1], "1       First !");
    // Written as another node writes it: a new file renamed over the record.
    const auto booth = voter_record::identify("First.dat");
    ASSERT_TRUE(booth);
    // No vote was cast through the writers in this test, so nothing has made the directory yet.
    std::filesystem::create_directory("voted");
    write_file("voted/work", voter_record::text_of("Night Owl", {{*booth, "First.dat"}}));
    std::filesystem::rename("voted/work", voter_record::record_name("Night Owl"));
    EXPECT_EQ(listing()[1], "1       First");
}

// With ANSI the listing has two columns, the second starting after 32 characters, so its heading
// ends at 53. The closed legend brings the line to 64 and the unapproved one to 78; the unvoted
// legend needs 11 more, which makes 89 and does not fit in 80 columns. The marks on the rows stay
// even when their legend is left out.
TEST_F(MarkingUnvoted, TheLegendGivesWayWhereTheHeaderHasNoRoom) {
    features::current.closing = true;
    features::current.moderate = true;
    write_file("Second.opt", "CLOSED=YES\r\nRESULTS=ALWAYS\r\n");
    write_file("Third.pnd", "");
    std::strcpy(OrbUserName, "Sam Sysop"); // sees the booth awaiting approval
    OrbAnsiColor = 1;
    OrbClrScr();
    ASSERT_TRUE(run([] { list_booth(); }));
    EXPECT_EQ(row(1), "Booth#  Booth Subject           Booth#  Booth Subject   * closed  ? "
                      "unapproved");
    std::string left = "1       First !";
    // Pads the left cell to the 32 characters at which the right column begins.
    left.resize(32, ' ');
    EXPECT_EQ(row(2), left + "2       Second *");
    // "1       First !" is 15 characters long, so column 15 is the mark itself.
    EXPECT_EQ(attr(2, 15), 0x09); // the mark in the colour of the others
    // A booth awaiting approval keeps its unvoted mark as well, unlike a closed one.
    EXPECT_EQ(row(3), "3       Third ?!");
    // Once Second is open the closed legend goes: 53 and 15 for unapproved make 68, and 11 for
    // unvoted make 79, so now it fits.
    write_file("Second.opt", "CLOSED=NO\r\nRESULTS=ALWAYS\r\n");
    OrbClrScr();
    ASSERT_TRUE(run([] { list_booth(); }));
    EXPECT_EQ(row(1), "Booth#  Booth Subject           Booth#  Booth Subject   ? unapproved  "
                      "! unvoted");
}

TEST_F(MarkingUnvoted, WithoutTheSettingNothingIsMarkedNorWritten) {
    // SetUp switched keeping on. It goes off before the first vote, so that the vote, the withdraw
    // and the scan below all run without it.
    voter_record::keep(false);
    vote("Night Owl", "First.vtd");
    withdraw("Night Owl", "First.vtd");
    select("Second.dat");
    voted_yet();
    EXPECT_EQ(listing(), (std::vector<std::string>{plain_header, "1       First", "2       Second",
                                                   "3       Third"}));
    // Not even the directory for the records is made.
    EXPECT_FALSE(file_exists("voted"));
}

// ---- The record each writer keeps ----------------------------------------------

TEST_F(MarkingUnvoted, EachWriterKeepsTheRecord) {
    vote("Night Owl", "First.vtd");
    vote("Night Owl", "Second.vtd");
    EXPECT_EQ(recorded("Night Owl"), (std::vector<std::string>{"First.dat", "Second.dat"}));
    const std::string path = voter_record::record_name("Night Owl");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // A change, in place or rewritten, and a deletion leave the record as it is.
    ASSERT_EQ(booths::change_vote_file(as_caller("Night Owl"), "First.vtd", 2), booths::Code::none);
    // Choice 12 is a digit longer than the 2 before it, so the line grows and cannot be
    // overwritten in place as the change from 1 to 2 can.
    ASSERT_EQ(booths::change_vote_file(as_caller("Night Owl"), "First.vtd", 12),
              booths::Code::none);
    ASSERT_EQ(booths::delete_booth_files(as_caller("Sam Sysop"), "Second.dat").code,
              booths::Code::none);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // The same inode means no new file was renamed over the record.
    EXPECT_EQ(before.st_ino, after.st_ino);
    withdraw("Night Owl", "First.vtd");
    // Second.dat is still listed although its booth was deleted above, since a deletion leaves
    // callers' records alone.
    EXPECT_EQ(recorded("Night Owl"), (std::vector<std::string>{"Second.dat"}));
    // The deleted booth's entry goes once a booth of its name is voted on.
    StoredBooth again;
    again.filename = "Second.dat";
    store(again);
    vote("Night Owl", "Second.vtd");
    // One entry and not two: the new booth's replaces the one left by the deleted booth of the
    // same name.
    EXPECT_EQ(recorded("Night Owl"), (std::vector<std::string>{"Second.dat"}));
    // The booth made again is last in the list, and has no mark because the vote just cast is on
    // it.
    EXPECT_EQ(listing()[3], "3       Meeting place");
    EXPECT_FALSE(file_exists(path + ".tmp"));
    // A caller's set of picks, written whole, and withdrawn whole.
    const int picks[] = {1, 2};
    ASSERT_EQ(booths::write_voter_set(as_caller("Night Owl"), "Third.vtd", picks),
              booths::Code::none);
    EXPECT_EQ(recorded("Night Owl"), (std::vector<std::string>{"Second.dat", "Third.dat"}));
    // An empty set of picks is a withdrawal, so the entry leaves the record with the last pick.
    ASSERT_EQ(booths::write_voter_set(as_caller("Night Owl"), "Third.vtd", {}), booths::Code::none);
    EXPECT_EQ(recorded("Night Owl"), (std::vector<std::string>{"Second.dat"}));
}

// The lines after the record's END line, each a booth added or taken out.
std::size_t tail_lines(const std::string& bytes) {
    const std::size_t end = bytes.find("\r\nEND ");
    std::size_t lines = 0;
    for (std::size_t at = bytes.find("\r\n", end + 2);
         at != std::string::npos && at + 2 < bytes.size(); at = bytes.find("\r\n", at + 2))
        ++lines;
    return lines;
}

// Tells an append, which keeps the inode, from a new file renamed into place. The result is 0 when
// the file is not there.
ino_t inode_of(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(MarkingUnvoted, AVoteAddsALineAndALongTailIsWrittenAnew) {
    const booths::Caller owl = as_caller("Night Owl");
    const std::string path = voter_record::record_name("Night Owl");
    // Calls the record's own functions, so no votes file is written in this test and only the
    // record changes.
    voter_record::voted(owl, "First.vtd");
    const ino_t made = inode_of(path);
    voter_record::voted(owl, "Second.vtd");
    EXPECT_EQ(inode_of(path), made);
    EXPECT_EQ(tail_lines(read_file(path)), 1u);
    // A torn last line, as a power cut may leave an append, is cut first.
    write_file(path, read_file(path) + "+00000000");
    voter_record::keep(true); // read afresh, as another node would
    voter_record::voted(owl, "Third.vtd");
    // Second's line and Third's, with nothing left of the torn one.
    EXPECT_EQ(tail_lines(read_file(path)), 2u);
    EXPECT_EQ(recorded("Night Owl"),
              (std::vector<std::string>{"First.dat", "Second.dat", "Third.dat"}));
    // Even steps withdraw and odd ones vote. The last, 69, is a vote, so First ends up in the
    // record. With the 2 lines already there, 70 more would make a tail of 72, so the record has
    // to be written anew on the way.
    for (int k = 0; k < 70; ++k) {
        if (k % 2 == 0)
            voter_record::withdrawing(owl, "First.vtd");
        else
            voter_record::voted(owl, "First.vtd");
    }
    EXPECT_NE(inode_of(path), made);
    EXPECT_LT(tail_lines(read_file(path)), 64u);
    EXPECT_EQ(recorded("Night Owl"),
              (std::vector<std::string>{"First.dat", "Second.dat", "Third.dat"}));
}

// A withdraw's removal is on disk before the votes file changes, so a power
// cut between the two leaves the booth marked unvoted, never the reverse:
// appended to the record and synced, or, with the record written anew, its
// rename and the directory synced.
TEST_F(MarkingUnvoted, AWithdrawTakesTheBoothOutOfTheRecordFirst) {
    using Kind = booths::fault_seam::FsCall::Kind;
    const std::string path = voter_record::record_name("Night Owl");
    for (const bool anew : {false, true}) {
        SCOPED_TRACE(anew ? "written anew" : "appended");
        std::filesystem::remove_all("voted");
        // The directory was just removed, so the record has to be read afresh and nothing held
        // from the round before may be used.
        voter_record::keep(true);
        for (const char* votes : {"First.vtd", "Second.vtd"}) std::filesystem::remove(votes);
        // This vote makes the record, and the next one adds the first line of its tail.
        vote("Night Owl", "Second.vtd");
        vote("Night Owl", "First.vtd");
        // A tail as long as it may grow: the withdraw writes the record anew.
        for (int k = 0; anew && k < 63; ++k) {
            // Steps 0 to 62 add 63 lines to the one already there, which makes 64. Step 62 is a
            // vote, so Third is in the record at the end, as the set expected for this round
            // shows.
            if (k % 2 == 0)
                voter_record::voted(as_caller("Night Owl"), "Third.vtd");
            else
                voter_record::withdrawing(as_caller("Night Owl"), "Third.vtd");
        }
        // Taken before the withdraw: a file sync on this inode is the sync of an append to the
        // existing record.
        struct stat record {};
        ASSERT_EQ(::stat(path.c_str(), &record), 0);
        std::vector<booths::fault_seam::FsCall> calls;
        booths::fault_seam::record_calls(&calls);
        withdraw("Night Owl", "First.vtd");
        booths::fault_seam::record_calls(nullptr);
        // The number of calls stands for "not seen". A removal that was never synced thus fails
        // the comparison below, as no index can be larger.
        std::size_t lasting = calls.size(), votes_touched = calls.size(), placed = calls.size();
        for (std::size_t k = 0; k < calls.size(); ++k) {
            const auto& call = calls[k];
            if (call.kind == Kind::rename && call.target == path) placed = k;
            // The rename lasts once the directory that holds the record is synced.
            const bool synced =
                (call.kind == Kind::sync_file && call.inode == record.st_ino) ||
                (call.kind == Kind::sync_directory && call.name == "voted" && k > placed);
            // Only the first lasting sync counts, as only the first rename onto the votes file
            // does below.
            if (synced && lasting == calls.size()) lasting = k;
            if (call.kind == Kind::rename && call.target == "First.vtd" &&
                votes_touched == calls.size())
                votes_touched = k;
        }
        // Makes sure each round took the branch it is named for: a rename onto the record only
        // when it is written anew.
        EXPECT_EQ(placed < calls.size(), anew);
        EXPECT_LT(lasting, votes_touched);
        EXPECT_EQ(recorded("Night Owl"), anew
                                             ? (std::vector<std::string>{"Second.dat", "Third.dat"})
                                             : (std::vector<std::string>{"Second.dat"}));
    }
}

// The record is a hint: when it cannot be written, the vote and the
// withdraw go on as without it, and the caller sees no error.
TEST_F(MarkingUnvoted, ARecordThatCannotBeWrittenFailsNothing) {
    const struct {
        const char* name;
        std::function<void()> block;
    } blocks[] = {
        {"a file at the directory's name", [] { write_file("voted", "x"); }},
        {"a directory at the record's name",
         [] { std::filesystem::create_directories(voter_record::record_name("Night Owl")); }},
        {"its open fails",
         [] {
             std::filesystem::create_directories("voted");
             booths::fault_seam::fail(booths::fault_seam::Op::open,
                                      voter_record::record_name("Night Owl"));
         }},
        {"its rename fails",
         [] {
             // The fault goes by the name the rename starts from, the temporary file, and not by
             // the record's own.
             booths::fault_seam::fail(booths::fault_seam::Op::rename,
                                      voter_record::record_name("Night Owl") + ".tmp");
         }},
    };
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.name);
        std::filesystem::remove_all("voted");
        b.block();
        vote("Night Owl", "First.vtd");
        // The vote itself must be in the votes file, whatever became of the record.
        EXPECT_EQ(read_file("First.vtd"), "1Night Owl\r\n");
        withdraw("Night Owl", "First.vtd");
        EXPECT_EQ(read_file("First.vtd"), "");
        // With the vote withdrawn the booth is unvoted again, so this mark is right with or
        // without a record.
        EXPECT_EQ(listing()[1], "1       First !");
        EXPECT_FALSE(find("ERROR.LOG"));
        // A fault left set, or a blocking file left in place, would carry over into the next
        // block.
        booths::fault_seam::clear_faults();
        std::filesystem::remove_all("voted");
    }
}

TEST_F(MarkingUnvoted, ALinkAtTheDirectorysNameIsNeverFollowed) {
    const testing_support::ScratchDirectory elsewhere;
    std::filesystem::create_directory_symlink(elsewhere.path(), "voted");
    vote("Night Owl", "First.vtd");
    // The vote succeeds, but nothing may be written through the link.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
    // The vote is in the votes file, yet with no record kept the booth still counts as unvoted.
    EXPECT_EQ(listing()[1], "1       First !");
}

// ---- The setting -------------------------------------------------------------

std::optional<std::string> read_settings(std::string bytes) {
    std::FILE* stream = ::fmemopen(bytes.data(), bytes.size(), "r");
    if (!stream) return "fmemopen failed";
    auto message = door::read_settings(stream, 7, "door.cfg");
    std::fclose(stream);
    return message;
}

TEST(MarkUnvotedSetting, YesKeepsTheRecordAndAnythingElseIsRefusedOrOff) {
    const testing_support::SavedDoorState saved;
    const struct {
        const char* lines;
        bool taken;
        bool kept;
    } cases[] = {
        {"MARK_UNVOTED=YES\n", true, true},   {"MARK_UNVOTED=NO\n", true, false}, {"", true, false},
        {"MARK_UNVOTED=yes\n", false, false}, {"MARK_UNVOTED=1\n", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        // Cleared and declared anew for each case, so no value carries over from the one before.
        door::clear_settings();
        features::declare_settings();
        EXPECT_EQ(!read_settings(c.lines).has_value(), c.taken);
        // Refused lines are never applied, so the switch must still be where the end of the last
        // case left it, off.
        if (c.taken) features::take_settings();
        EXPECT_EQ(voter_record::kept(), c.kept);
        // Without this the first case, YES, would leave keeping on for the cases after it.
        voter_record::keep(false);
    }
    door::clear_settings();
    features::current = {};
}

} // namespace
} // namespace booth_test
