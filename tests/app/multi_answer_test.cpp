// Booths whose callers may pick several choices (MULTI_ANSWER): the
// author's question at creation, the picking prompt, the caller's whole set
// written, changed and withdrawn, and the booths of the seed untouched.
#include <utility>

#include "app/booths/multivote.h"
#include "app/booths/voter_record.h"
#include "app/screens/pollwick.h"
#include "booth_session.h"

namespace booth_test {
namespace {

// Drives booth creation and voting with scripted keys where a caller may pick several choices,
// then calls the writer of a caller's set directly. Creation stores the number of picks as PICKS
// in the booth's .opt file; voting reads it back, gathers the picks and writes them as one record
// each in the .vtd file. A set is written whole or not at all, through the work file vtd.tmp, so
// the tests check both the votes and that no work file is left. Faults and hooks are global and
// must be cleared once used, or they would reach later steps.
class MultiCreation : public BoothSession {
  protected:
    void SetUp() override {
        BoothSession::SetUp();
        features::current.multi_answer = true;
    }
    // Subject, question, choices and then answers at the picks question.
    std::int16_t create(const std::vector<std::string>& choices,
                        const std::vector<std::string>& picks_answers) {
        // The queue follows the dialogue's order: subject, question, choices, an empty line to end
        // them, the answers about picks, then the single keys. An extra or missing question shifts
        // everything after it, which the check for left-over keys brings to light.
        lines({"Lunch", "Where?"});
        lines(choices);
        line();
        lines(picks_answers);
        type("nnyn"); // no additions, not anonymous, save, no vote now
        std::int16_t result = -1;
        EXPECT_TRUE(run([&] { result = create_booth(); })) << "keys ran out";
        EXPECT_TRUE(console.keys.empty()) << "keys left over";
        return result;
    }
};

// One pick is the ordinary booth, so Enter alone and 1 leave no options file. From 2 up to the
// number of choices the file is written with PICKS; with three choices 0, 4 and x are refused and
// the question comes again until the 2. The definition file is the same in each case, as the picks
// are not kept there.
TEST_F(MultiCreation, TheAuthorChoosesHowManyEachCallerPicks) {
    const struct {
        const char* name;
        std::vector<std::string> answers;
        const char* options; // nullptr: no options file
    } cases[] = {
        {"enter alone", {""}, nullptr},
        {"one", {"1"}, nullptr},
        {"two", {"2"}, "CLOSED=NO\r\nRESULTS=ALWAYS\r\nPICKS=2\r\n"},
        {"every choice", {"3"}, "CLOSED=NO\r\nRESULTS=ALWAYS\r\nPICKS=3\r\n"},
        {"asked again", {"0", "4", "x", "2"}, "CLOSED=NO\r\nRESULTS=ALWAYS\r\nPICKS=2\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The booth is called Lunch in each case, so the files of the case before must go first,
        // or its options file could pass for the new one.
        std::filesystem::remove("Lunch.dat");
        std::filesystem::remove("Lunch.opt");
        std::filesystem::remove("booths.dat");
        OrbClrScr();
        EXPECT_EQ(create({"Pizza", "Deli", "Cafe"}, c.answers), 0);
        EXPECT_EQ(read_file("Lunch.dat"),
                  crlf({"0", "12/21/1996", "0", "Night Owl", "Where?", "Pizza", "Deli", "Cafe"}));
        EXPECT_EQ(file_exists("Lunch.opt"), c.options != nullptr);
        if (c.options) {
            EXPECT_EQ(read_file("Lunch.opt"), c.options);
        }
    }
}

TEST_F(MultiCreation, TheQuestionLooksLikeTheOthers) {
    EXPECT_EQ(create({"Pizza", "Deli"}, {"x", "2"}), 0);
    const std::optional<Position> first = find("How many choices may each caller pick? (1-2): ");
    ASSERT_TRUE(first);
    EXPECT_EQ(row(first->row), "How many choices may each caller pick? (1-2): x");
    EXPECT_EQ(row(first->row + 1), "");
    EXPECT_EQ(row(first->row + 2), "How many choices may each caller pick? (1-2): 2");
    EXPECT_EQ(attr(first->row, 1), 0x0D);
    // The prompt ends at column 45 and the answer stands at 47, so column 48 is the empty part of
    // the field just after it.
    EXPECT_EQ(attr(first->row, 48), 0x1F) << "the answer in its field";
    EXPECT_EQ(row(first->row + 4),
              "Would you like others to be able to add their own choice? (Y/N):");
}

// With one choice there is nothing to choose between, and with the setting off nothing is asked
// either. No answers are queued for the question, so asking it anyway would swallow the keys meant
// for the next ones.
TEST_F(MultiCreation, NotAskedWithoutSeveralChoicesOrWithoutTheSetting) {
    EXPECT_EQ(create({"Pizza"}, {}), 0);
    EXPECT_FALSE(find("How many choices"));
    EXPECT_FALSE(file_exists("Lunch.opt"));
    features::current.multi_answer = false;
    std::filesystem::remove("Lunch.dat");
    OrbClrScr();
    EXPECT_EQ(create({"Pizza", "Deli"}, {}), 0);
    EXPECT_FALSE(find("How many choices"));
    EXPECT_FALSE(file_exists("Lunch.opt"));
}

// The number of picks is asked straight after the choices, before the questions about results and
// closing day. The answers from both places must end up in one options file, neither replacing the
// other.
TEST_F(MultiCreation, WithBoothOptionsThePicksJoinTheAuthorsOtherChoices) {
    features::current.closing = true;
    lines({"Lunch", "Where?", "Pizza", "Deli", ""});
    line("2");
    type("nn");
    type("u"); // results for the author only
    line();    // no closing day
    type("yn");
    ASSERT_TRUE(run([] { create_booth(); }));
    EXPECT_EQ(read_file("Lunch.opt"), "CLOSED=NO\r\nRESULTS=AUTHOR\r\nPICKS=2\r\n");
}

// Starts with a stored and selected booth of four choices and up to three picks, without a votes
// file.
class MultiVote : public BoothSession {
  protected:
    void SetUp() override {
        BoothSession::SetUp();
        features::current.multi_answer = true;
        booth.filename = "Meetingb.dat";
        booth.answers = {"Library", "Cafe", "Park", "Pub"};
        store(booth);
        write_file("Meetingb.opt", "CLOSED=NO\r\nRESULTS=ALWAYS\r\nPICKS=3\r\n");
        select(booth.filename);
    }
    // The default key answers no to viewing the results, the question after a vote that was
    // written. A test whose vote ends in an abort, a closed booth or an error passes no keys, as
    // that question is not asked then. The result is 1 when the caller wants the results and 0
    // otherwise, so 0 alone does not tell a vote from an abort.
    std::int16_t vote(const std::vector<std::string>& answers, std::string_view keys = "n") {
        lines(answers);
        type(keys);
        std::int16_t result = -1;
        EXPECT_TRUE(run([&] { result = vote_booth(); })) << "keys ran out";
        EXPECT_TRUE(console.keys.empty()) << "keys left over";
        return result;
    }
    StoredBooth booth;
};

// A refused answer uses up no pick: of 5, x, 1, 9 and Enter only the 1 is kept. The third pick
// ends the set by itself, which is why that case has no empty line at its end. A 0 drops the picks
// made before it, and records keep the order of picking, not that of the choices.
TEST_F(MultiVote, PicksUpToTheBoothsNumberEachOnce) {
    const struct {
        const char* name;
        std::vector<std::string> answers;
        const char* keys;
        const char* votes; // the caller's records added; nullptr: aborted
    } cases[] = {
        {"one, then enter alone", {"2", ""}, "n", "2Night Owl\r\n"},
        {"two, then enter alone", {"4", "1", ""}, "n", "4Night Owl\r\n1Night Owl\r\n"},
        {"as many as allowed", {"3", "1", "2"}, "n", "3Night Owl\r\n1Night Owl\r\n2Night Owl\r\n"},
        {"enter alone before any pick asks again", {"", "2", ""}, "n", "2Night Owl\r\n"},
        {"out of range and junk ask again", {"5", "x", "1", "9", ""}, "n", "1Night Owl\r\n"},
        {"a choice twice is refused", {"1", "1", "2", ""}, "n", "1Night Owl\r\n2Night Owl\r\n"},
        {"7x counts as 7, so asks again", {"4x", "7x", ""}, "n", "4Night Owl\r\n"},
        {"0 at the first", {"0"}, "", nullptr},
        {"0 after picks drops them all", {"1", "3", "0"}, "", nullptr},
    };
    const std::string others = "1Ada\r\n3Bob\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("Meetingb.vtd", others);
        // Selected anew for each case, since an abort empties the selection.
        select(booth.filename);
        OrbClrScr();
        EXPECT_EQ(vote(c.answers, c.keys), 0);
        EXPECT_EQ(read_file("Meetingb.vtd"), others + (c.votes ? c.votes : ""));
        EXPECT_EQ(find("Aborted!").has_value(), c.votes == nullptr);
        EXPECT_EQ(data_filename[0] == '\0', c.votes == nullptr) << "an abort empties the selection";
        EXPECT_FALSE(file_exists("vtd.tmp"));
    }
}

// An accepted pick puts the next prompt two rows down, from 12 to 14 and from 16 to 18. A refusal
// takes the row right below the prompt, and the same pick number is asked again on the row after
// that.
TEST_F(MultiVote, ThePromptTellsHowManyAndHowToFinish) {
    EXPECT_EQ(vote({"2", "2", "4", ""}, "y"), 1);
    EXPECT_EQ(row(6), "1       Library");
    EXPECT_EQ(row(9), "4       Pub");
    EXPECT_EQ(row(11), "You may pick up to 3 different choices.");
    EXPECT_EQ(attr(11, 1), 0x09);
    EXPECT_EQ(row(12), "Your choice #1, or 0 to abort: 2");
    EXPECT_EQ(attr(12, 1), 0x09);
    EXPECT_EQ(row(14), "Your choice #2, enter alone when done, or 0 to abort: 2");
    EXPECT_EQ(row(15), "You have picked that choice already.");
    EXPECT_EQ(attr(15, 1), 0x0D);
    EXPECT_EQ(row(16), "Your choice #2, enter alone when done, or 0 to abort: 4");
    EXPECT_EQ(row(18), "Your choice #3, enter alone when done, or 0 to abort:");
    EXPECT_TRUE(find("Would you like to view the results now? (Y/N)"));
    EXPECT_EQ(read_file("Meetingb.vtd"), "2Night Owl\r\n4Night Owl\r\n") << "created by the set";
}

// The number one past the last choice stands for a choice of the caller's own. Here 5 brings the
// question for its text, and Beach is added to the booth and ends the set after two of three
// picks. The booth then has five choices, so the second part uses 6; the empty text there gives up
// the whole set, including the 1 already picked.
TEST_F(MultiVote, ACallersOwnChoiceEndsTheSet) {
    std::filesystem::remove("Meetingb.dat");
    booth.add_answer = 1;
    write_file(booth.filename, definition_bytes(booth));
    EXPECT_EQ(vote({"2", "5", "Beach"}, "yn"), 0);
    EXPECT_EQ(read_file("Meetingb.dat"), definition_bytes(booth) + "Beach\r\n");
    EXPECT_EQ(read_file("Meetingb.vtd"), "2Night Owl\r\n5Night Owl\r\n");

    std::filesystem::remove("Meetingb.vtd");
    select(booth.filename);
    OrbClrScr();
    EXPECT_EQ(vote({"1", "6", ""}, ""), 0) << "given up at the choice's text";
    EXPECT_TRUE(find("Aborted!"));
    EXPECT_FALSE(file_exists("Meetingb.vtd")) << "nothing of the set is written";
}

// The new set goes where the caller's first old record stood, and the other old records are
// dropped. In the file below, Night Owl's records are the second and fourth, so a new 4 lands
// between Ada and Bob and the old 2 after Bob disappears. Picking the same choices again still
// moves them together.
TEST_F(MultiVote, AChangeReplacesTheWholeSetWhereItStood) {
    const struct {
        const char* name;
        std::vector<std::string> answers;
        const char* after;
    } cases[] = {
        {"fewer", {"4", ""}, "1Ada\r\n4Night Owl\r\n3Bob\r\n"},
        {"more", {"3", "2", "1"}, "1Ada\r\n3Night Owl\r\n2Night Owl\r\n1Night Owl\r\n3Bob\r\n"},
        {"the same", {"1", "2", ""}, "1Ada\r\n1Night Owl\r\n2Night Owl\r\n3Bob\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("Meetingb.vtd", "1Ada\r\n1Night Owl\r\n3Bob\r\n2Night Owl\r\n");
        select(booth.filename);
        // Looks up the caller's earlier vote for the selected booth, so that the vote below is
        // taken as a change.
        ASSERT_TRUE(run([] { voted_yet(); }));
        OrbClrScr();
        EXPECT_EQ(vote(c.answers), 0);
        EXPECT_EQ(read_file("Meetingb.vtd"), c.after);
        EXPECT_FALSE(file_exists("vtd.tmp"));
    }
}

TEST_F(MultiVote, FromTheMenuAChangeOfVoteTakesANewSet) {
    write_file("Meetingb.vtd", "1Night Owl\r\n2Night Owl\r\n");
    // The empty Enter after the 4 ends the set at two of the three picks allowed.
    type("v1\ry3\r4\r\rn\rq"); // booth 1, change: 3 and 4, no results
    ASSERT_TRUE(run([] { menu_loop(); }));
    EXPECT_EQ(read_file("Meetingb.vtd"), "3Night Owl\r\n4Night Owl\r\n");
}

// The caller's records need not stand together; both go, and the others keep their order.
TEST_F(MultiVote, WithdrawTakesTheWholeSet) {
    features::current.withdraw = true;
    write_file("Meetingb.vtd", "1Ada\r\n1Night Owl\r\n3Bob\r\n2Night Owl\r\n");
    type("y");
    ASSERT_TRUE(run([] { withdraw_vote(); }));
    EXPECT_TRUE(find("Your vote has been withdrawn."));
    EXPECT_EQ(read_file("Meetingb.vtd"), "1Ada\r\n3Bob\r\n");
}

// MARK_UNVOTED's record of the booths a caller voted on follows the set.
TEST_F(MultiVote, TheRecordOfBoothsVotedOnFollowsTheSet) {
    // The destructor switches the record off again however the test ends, so it does not stay on
    // for the tests that follow.
    struct Kept {
        Kept() { voter_record::keep(true); }
        ~Kept() { voter_record::keep(false); }
    } kept;
    // Refreshes before asking, so that the answer reflects the votes file as it now stands and not
    // as it was at the previous call.
    const auto voted_on = [] {
        voter_record::refresh(session_caller());
        const auto id = voter_record::identify("Meetingb.dat");
        return id && voter_record::has_voted_on(session_caller(), *id);
    };
    EXPECT_FALSE(voted_on());
    EXPECT_EQ(vote({"1", "2", ""}), 0);
    EXPECT_TRUE(voted_on());
    // An empty set is a withdrawal: the caller's records go, but the votes file stays, now empty.
    EXPECT_EQ(booths::write_voter_set(session_caller(), "Meetingb.vtd", {}), booths::Code::none);
    EXPECT_EQ(read_file("Meetingb.vtd"), "");
    EXPECT_FALSE(voted_on());
}

// One caller's two picks count once for each choice, so the counts add up to more than the number
// of callers. Index 0 holds choice 1.
TEST_F(MultiVote, TheTallyCountsEveryPick) {
    EXPECT_EQ(vote({"1", "3", ""}), 0);
    const booths::Tally tally = booths::tally_votes("Meetingb.vtd");
    EXPECT_EQ(tally.counts[0], 1);
    EXPECT_EQ(tally.counts[1], 0);
    EXPECT_EQ(tally.counts[2], 1);
    ASSERT_TRUE(run([] { voted_yet(); }));
    EXPECT_EQ(selected_votes.voted, booths::Voted::yes);
}

// Which booths take a set: the booth's own PICKS, read while MULTI_ANSWER
// is on or while booths carry options (then read with them).
TEST_F(MultiVote, ThePicksAreTheBooths) {
    const struct {
        const char* name;
        bool multi_answer;
        bool closing;
        const char* options;
        bool several;
    } cases[] = {
        {"the setting on", true, false, "CLOSED=NO\r\nRESULTS=ALWAYS\r\nPICKS=3\r\n", true},
        {"booth options on", false, true, "CLOSED=NO\r\nRESULTS=ALWAYS\r\nPICKS=3\r\n", true},
        {"neither: the seed's vote", false, false, "CLOSED=NO\r\nRESULTS=ALWAYS\r\nPICKS=3\r\n",
         false},
        {"a single-answer booth", true, false, "CLOSED=NO\r\nRESULTS=ALWAYS\r\n", false},
        {"no options file", true, false, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        features::current.multi_answer = c.multi_answer;
        features::current.closing = c.closing;
        std::filesystem::remove("Meetingb.opt");
        std::filesystem::remove("Meetingb.vtd");
        if (c.options) write_file("Meetingb.opt", c.options);
        select(booth.filename);
        OrbClrScr();
        // A booth of one answer takes the vote at once, so the empty line that ends a set is
        // queued only where several picks are expected.
        EXPECT_EQ(
            vote(c.several ? std::vector<std::string>{"2", ""} : std::vector<std::string>{"2"}), 0);
        EXPECT_EQ(find("You may pick up to 3 different choices.").has_value(), c.several);
        EXPECT_EQ(find("Cast your vote, or 0 to abort: 2").has_value(), !c.several);
        EXPECT_EQ(read_file("Meetingb.vtd"), "2Night Owl\r\n");
    }
}

// With PICKS unreadable the booth cannot tell how many choices to accept, so it refuses the vote
// before any key is read.
TEST_F(MultiVote, ADamagedOptionsFileHoldsTheBoothClosed) {
    write_file("Meetingb.opt", "PICKS=x\r\n");
    EXPECT_EQ(vote({}, ""), 0);
    EXPECT_TRUE(find("This booth is closed."));
    EXPECT_FALSE(file_exists("Meetingb.vtd"));
}

// With the setting on, a booth of one answer is created and voted on as
// without it: the same screens at every key, the same files.
TEST_F(MultiVote, ASingleAnswerBoothIsTheSameWithTheSettingOn) {
    std::filesystem::remove("Meetingb.opt");
    // Creates a booth and votes on another, then returns the screens at each key, the bytes of
    // both files and the names in the directory. Whatever the run before left is removed first, so
    // that the two runs start alike. Lunch gets a single choice because a second one would bring
    // up the question about picks.
    const auto session = [this](bool multi_answer) {
        features::current.multi_answer = multi_answer;
        for (const char* name : {"Meetingb.vtd", "Lunch.dat", "booths.dat"})
            std::filesystem::remove(name);
        console.seen.clear();
        OrbClrScr();
        lines({"Lunch", "Where?", "Pizza", ""});
        type("nnyn");
        EXPECT_TRUE(run([] { create_booth(); }));
        select(booth.filename);
        lines({"3"});
        type("n");
        EXPECT_TRUE(run([] { vote_booth(); }));
        std::vector<std::string> screens;
        for (const Seen& seen : console.seen) screens.push_back(seen.text);
        screens.push_back(read_file("Lunch.dat") + read_file("Meetingb.vtd"));
        return std::make_pair(screens, names());
    };
    const auto off = session(false);
    EXPECT_EQ(session(true), off);
}

// The set's writer on its own: what it refuses and what a failure leaves.
TEST_F(MultiVote, AFailedSetLeavesTheVotesAsTheyWere) {
    const std::string before = "1Ada\r\n2Night Owl\r\n";
    write_file("Meetingb.vtd", before);
    const booths::Caller caller = session_caller();
    const int twice[] = {1, 1};
    const int out_of_range[] = {1, 21};
    EXPECT_EQ(booths::write_voter_set(caller, "Meetingb.vtd", twice), booths::Code::append_vote);
    EXPECT_EQ(booths::write_voter_set(caller, "Meetingb.vtd", out_of_range),
              booths::Code::append_vote);
    EXPECT_EQ(booths::write_voter_set(caller, "../Meetingb.vtd", std::span<const int>{}),
              booths::Code::append_vote);
    const int set[] = {3, 4};
    // A directory of that name keeps the work file from being created; it must go again before the
    // next step, which needs the work file to open and then fail at its sync.
    std::filesystem::create_directory("vtd.tmp"); // a work name that cannot be taken
    EXPECT_EQ(booths::write_voter_set(caller, "Meetingb.vtd", set), booths::Code::rename_votes);
    std::filesystem::remove("vtd.tmp");
    booths::fault_seam::fail(booths::fault_seam::Op::sync, "vtd.tmp");
    EXPECT_EQ(booths::write_voter_set(caller, "Meetingb.vtd", set), booths::Code::write_votes);
    booths::fault_seam::clear_faults();
    EXPECT_EQ(read_file("Meetingb.vtd"), before);
    EXPECT_FALSE(file_exists("vtd.tmp"));

    std::filesystem::remove("Meetingb.vtd");
    booths::fault_seam::fail(booths::fault_seam::Op::sync, "vtd.tmp");
    EXPECT_EQ(booths::write_voter_set(caller, "Meetingb.vtd", set), booths::Code::append_vote)
        << "a first vote";
    booths::fault_seam::clear_faults();
    EXPECT_FALSE(file_exists("Meetingb.vtd"));

    // Without its definition file the booth no longer exists, so the set is refused although
    // nothing else would fail.
    std::filesystem::remove("Meetingb.dat");
    EXPECT_EQ(booths::write_voter_set(caller, "Meetingb.vtd", set), booths::Code::append_vote);
    EXPECT_FALSE(file_exists("Meetingb.vtd")) << "no votes file for a booth that has gone";
    EXPECT_FALSE(file_exists("vtd.tmp"));
}

// Another node's first vote creates the votes file while the set is being
// written for a booth that had none: both stand.
TEST_F(MultiVote, AVotesFileMadeMeanwhileIsKept) {
    // Runs in the middle of the write and adds the other node's vote there. The exchange returns
    // false the first time and true after that, so a further call adds no second vote.
    booths::fault_seam::set_rewrite_hook([] {
        static bool once = false;
        if (std::exchange(once, true)) return;
        EXPECT_EQ(booths::append_vote(booths::caller_named("Other Node", date), "Meetingb.vtd", 4),
                  booths::Code::none);
    });
    const int set[] = {1, 2};
    EXPECT_EQ(booths::write_voter_set(session_caller(), "Meetingb.vtd", set), booths::Code::none);
    booths::fault_seam::set_rewrite_hook(nullptr);
    // The other node's record comes first, as it was there before the set was put in place; the
    // set is added after it instead of replacing the file.
    EXPECT_EQ(read_file("Meetingb.vtd"), "4Other Node\r\n1Night Owl\r\n2Night Owl\r\n");
    EXPECT_FALSE(file_exists("vtd.tmp"));
}

// The set holds the booth's definition file locked until it stands: a
// deletion meanwhile cannot take the booth, so no votes file outlives it.
TEST_F(MultiVote, ADeletionWaitsForTheSet) {
    // With no wait the deletion gives up at once when it finds the lock. It runs inside the write
    // that holds that lock, so waiting could not help it.
    booths::fault_seam::set_lock_wait(std::chrono::milliseconds(0));
    // Static because the hook captures nothing, and set on a line of its own because a static is
    // initialised only once.
    static booths::Code deleted;
    deleted = booths::Code::none;
    booths::fault_seam::set_rewrite_hook([] {
        deleted =
            booths::delete_booth_files(booths::caller_named("Sam Sysop", date), "Meetingb.dat")
                .code;
    });
    const int set[] = {1, 2};
    EXPECT_EQ(booths::write_voter_set(session_caller(), "Meetingb.vtd", set), booths::Code::none);
    booths::fault_seam::set_rewrite_hook(nullptr);
    booths::fault_seam::reset_lock_wait();
    EXPECT_EQ(deleted, booths::Code::remove_definition);
    EXPECT_EQ(read_file("Meetingb.vtd"), "1Night Owl\r\n2Night Owl\r\n");
    EXPECT_TRUE(file_exists("Meetingb.dat"));
    // The same deletion succeeds once the set is written and the lock released, and takes the
    // votes file along.
    EXPECT_EQ(booths::delete_booth_files(session_caller(), "Meetingb.dat").code,
              booths::Code::none);
    EXPECT_FALSE(file_exists("Meetingb.vtd"));
}

// A failure of the writer must reach the caller as the error line and the log as one full entry.
// No key is queued for the results question, which does not follow a failed vote, and the earlier
// vote for 2 still stands.
TEST_F(MultiVote, ASetReachesTheScreenThroughItsErrorText) {
    std::filesystem::create_directory("vtd.tmp");
    write_file("Meetingb.vtd", "2Night Owl\r\n");
    ASSERT_TRUE(run([] { voted_yet(); }));
    EXPECT_EQ(vote({"1", ""}, ""), 0);
    EXPECT_TRUE(find("Error.  See ERROR.LOG"));
    EXPECT_EQ(read_file("error.log"),
              "12/21/1996 - Night Owl - Error creating vtd temp file: code 1169\r\n");
    EXPECT_EQ(read_file("Meetingb.vtd"), "2Night Owl\r\n");
}

} // namespace
} // namespace booth_test
