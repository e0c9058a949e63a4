// Every crash state a power cut may leave during each booth operation
// (crashstate/crash_model.h), replayed into a scratch directory: another
// node then votes and creates a booth there, and every invariant holds:
// each listed booth is whole, no voter has two records nor a vote for a
// choice that is not there, no definition file stands unlisted, the votes
// of others survive, and whatever the caller had been told succeeded is
// there. Where the caller's record of booths voted on is kept, it never
// says voted on a booth whose votes file holds no record of the caller.
#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>

#include "app/booths/options.h"
#include "app/booths/voter_record.h"
#include "crashstate/crash_model.h"
#include "faults/booth_ops.h"

namespace booth_test {
namespace {

using crash_model::Files;

// What the caller sees as done once a step has returned.
using Acknowledged = std::function<void()>;

struct Step {
    void (*keys)(FaultDir&);
    void (*run)();
    Acknowledged acknowledged;
};

struct Scenario {
    std::string name;
    std::function<void()> arrange; // after the three booths are in place
    std::vector<Step> steps;
    void (*always)() = nullptr; // what holds in every state, told or not
    bool record_anew = false;   // the run writes the caller's record anew
};

// ---- What the caller was told ----------------------------------------------

const booths::IndexRecord* listed(const std::vector<booths::IndexRecord>& index,
                                  std::string_view filename) {
    for (const booths::IndexRecord& record : index)
        if (record.filename == filename) return &record;
    return nullptr;
}

std::vector<booths::IndexRecord> index_now() {
    return booths::read_index().value_or(std::vector<booths::IndexRecord>{});
}

// The vote of voter in a votes file as the readers see it; 0: none.
int vote_of(const std::string& vtd, const char* voter) {
    int vote = 0;
    if (booths::has_voted(booths::caller_named(voter, date), vtd) == booths::Voted::yes) {
        for (const std::string& line : lines_of(read_file(vtd))) {
            const auto record = booths::io::parse_vote(line);
            if (record && booths::io::is_record_of(*record, voter))
                vote = static_cast<int>(record->vote);
        }
    }
    return vote;
}

void lunch_created() {
    const auto index = index_now();
    const booths::IndexRecord* lunch = listed(index, "Lunch.dat");
    ASSERT_NE(lunch, nullptr) << "the new booth is gone";
    EXPECT_EQ(lunch->subject, "Lunch");
    const auto booth = booths::read_definition("Lunch.dat");
    ASSERT_TRUE(booth);
    EXPECT_EQ(booth->question, "Where?");
    EXPECT_EQ(booth->answers, std::vector<std::string>{"Pizza"});
}

// A booth never stands with results shown to all when its author chose otherwise.
void lunch_keeps_its_options() {
    const booths::OptionsRead read =
        booths::read_options(booths::caller_named("Sysop", date), "Lunch.dat", false);
    EXPECT_TRUE(read.found && !read.damaged);
    EXPECT_EQ(read.options.results, booths::Visibility::author);
}

Acknowledged voted(const char* vtd, int vote) {
    return [vtd, vote] { EXPECT_EQ(vote_of(vtd, "Night Owl"), vote) << vtd; };
}

void avoted_gone() {
    EXPECT_EQ(listed(index_now(), "Avoted.dat"), nullptr);
    EXPECT_FALSE(file_exists("Avoted.dat"));
    EXPECT_FALSE(file_exists("Avoted.vtd"));
}

// ---- The operations --------------------------------------------------------

void create_run() {
    create_booth();
}
void vote_run() {
    vote_booth();
}
void select_avoted(FaultDir&) {
    FaultDir::select("Avoted.dat");
}

void only_avoted() {
    for (const char* name : {"Bnew.dat", "Bnew.vtd", "Cspare.dat"}) std::remove(name);
    write_file("booths.dat", "Voted\r\nAvoted.dat\r\n");
}

// The set the caller was told is theirs (the operations' own check holds
// in every state).
template <const char* set> void own_set_is() {
    expect_set_one_of(set, set);
}
constexpr char first_set[] = "2Night Owl\r\n1Night Owl\r\n";
constexpr char changed_set[] = "2Night Owl\r\n";
constexpr char added_set[] = "1Night Owl\r\n3Night Owl\r\n";
constexpr char no_set[] = "";

Scenario multi_scenario(const char* name, std::string_view told) {
    const char* op = std::string_view(name) == "multi first vote" ? "multi vote" : name;
    const Operation& operation_run = operation(op);
    void (*acknowledged)() = told == first_set     ? own_set_is<first_set>
                             : told == changed_set ? own_set_is<changed_set>
                             : told == added_set   ? own_set_is<added_set>
                                                   : own_set_is<no_set>;
    return {
        name, nullptr, {{operation_run.keys, operation_run.run, acknowledged}}, operation_run.kept};
}

// The caller's record of booths voted on (MARK_UNVOTED) kept through the
// scenario, holding the booths given beforehand (none: no record yet).
// long_tail: the first of them taken out and put back until the record's
// tail is as long as it gets, so its next change writes it anew.
Scenario with_record(Scenario base, std::vector<const char*> held, bool long_tail = false) {
    base.name += held.empty() ? ", making the record" : ", record kept";
    if (long_tail) base.name += " and written anew";
    base.record_anew = long_tail || held.empty();
    // The first booth makes the record; each other one adds a tail line.
    const int tail_pairs = long_tail ? (64 - static_cast<int>(held.size()) + 1) / 2 : 0;
    base.arrange = [arrange = base.arrange, held, tail_pairs] {
        if (arrange) arrange();
        voter_record::keep(true);
        const booths::Caller caller = booths::caller_named("Night Owl", date);
        for (const char* vtd : held) voter_record::voted(caller, vtd);
        for (int i = 0; i < tail_pairs; ++i) {
            voter_record::withdrawing(caller, held.front());
            voter_record::voted(caller, held.front());
        }
        voter_record::keep(true); // the session's own copy forgotten
    };
    return base;
}

// Each operation as the booth files alone see it.
const std::vector<Scenario>& plain_scenarios() {
    static const std::vector<Scenario> all = {
        {"create", nullptr, {{create_keys, create_run, lunch_created}}},
        {"create the first booth",
         [] {
             for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
         },
         {{create_keys, create_run, lunch_created}}},
        {"create with an options file",
         [] { features::current.results = booths::Visibility::author; },
         {{[](FaultDir& s) {
               s.lines({"Lunch", "Where?", "Pizza", ""});
               s.type("nnuyn");
           },
           create_run,
           [] {
               lunch_created();
               lunch_keeps_its_options();
           }}},
         [] {
             if (listed(index_now(), "Lunch.dat") != nullptr) lunch_keeps_its_options();
         }},
        {"create, then vote",
         nullptr,
         {{[](FaultDir& s) {
               s.lines({"Lunch", "Where?", "Pizza", ""});
               s.type("nnyy");
           },
           create_run, lunch_created},
          {[](FaultDir& s) {
               s.line("1");
               s.type("n");
           },
           vote_run, voted("Lunch.vtd", 1)}}},
        {"first vote",
         nullptr,
         {{operation("vote").keys, operation("vote").run, voted("Bnew.vtd", 1)}}},
        {"vote creating the votes file",
         [] { std::remove("Bnew.vtd"); },
         {{operation("vote").keys, operation("vote").run, voted("Bnew.vtd", 1)}}},
        {"add a choice",
         nullptr,
         {{operation("add a choice").keys, operation("add a choice").run,
           [] {
               const auto booth = booths::read_definition("Bnew.dat");
               ASSERT_TRUE(booth);
               ASSERT_EQ(booth->answers.size(), 3u);
               EXPECT_EQ(booth->answers[2], "Park");
               EXPECT_EQ(vote_of("Bnew.vtd", "Night Owl"), 3);
           }}}},
        {"change in place",
         nullptr,
         {{[](FaultDir& s) {
               select_avoted(s);
               s.line("1");
               s.type("n");
           },
           vote_run, voted("Avoted.vtd", 1)}}},
        {"change rewritten",
         nullptr,
         {{operation("change rewritten").keys, operation("change rewritten").run,
           voted("Avoted.vtd", 2)}}},
        {"withdraw",
         [] { features::current.withdraw = true; },
         {{[](FaultDir& s) {
               select_avoted(s);
               s.type("y");
           },
           [] { withdraw_vote(); }, voted("Avoted.vtd", 0)}}},
        {"close",
         [] { features::current.closing = true; },
         {{[](FaultDir& s) {
               select_avoted(s);
               s.type("y");
           },
           [] { close_booth(); },
           [] {
               EXPECT_TRUE(
                   booths::read_options(booths::caller_named("Sysop", date), "Avoted.dat", false)
                       .options.closed);
           }}}},
        // A caller's whole set of choices: the old one or the new one.
        multi_scenario("multi first vote", "2Night Owl\r\n1Night Owl\r\n"),
        {"multi first vote creating the votes file",
         nullptr,
         {{[](FaultDir& s) {
               operation("multi vote").keys(s);
               std::remove("Bnew.vtd");
           },
           operation("multi vote").run, own_set_is<first_set>}},
         operation("multi vote").kept},
        multi_scenario("multi change", "2Night Owl\r\n"),
        multi_scenario("multi add a choice", "1Night Owl\r\n3Night Owl\r\n"),
        multi_scenario("multi withdraw", ""),
        {"delete", nullptr, {{select_avoted, [] { delete_booth(3); }, avoted_gone}}},
        {"delete the last booth",
         only_avoted,
         {{select_avoted, [] { delete_booth(1); },
           [] {
               avoted_gone();
               EXPECT_TRUE(index_now().empty());
           }}}},
    };
    return all;
}

const Scenario& scenario(std::string_view name) {
    for (const Scenario& each : plain_scenarios())
        if (each.name == name) return each;
    return plain_scenarios().front();
}

// Those, and the votes writers with the caller's record kept.
const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> all = [] {
        std::vector<Scenario> every = plain_scenarios();
        const std::vector<Scenario> kept = {
            with_record(scenario("first vote"), {"Avoted.vtd"}),
            with_record(scenario("first vote"), {}),
            with_record(scenario("change in place"), {"Avoted.vtd"}),
            with_record(scenario("change rewritten"), {"Avoted.vtd"}),
            with_record(scenario("withdraw"), {"Avoted.vtd"}),
            with_record(scenario("withdraw"), {"Avoted.vtd"}, true),
            with_record(scenario("multi first vote"), {"Avoted.vtd"}),
            with_record(scenario("multi withdraw"), {"Avoted.vtd", "Bnew.vtd"}),
            with_record(scenario("multi withdraw"), {"Bnew.vtd"}, true),
        };
        every.insert(every.end(), kept.begin(), kept.end());
        return every;
    }();
    return all;
}

// ---- The invariants --------------------------------------------------------

struct Record {
    std::int64_t vote;
    std::string name;
};

// A votes file's records as the readers take them.
std::vector<Record> records_of(const std::string& vtd) {
    std::vector<Record> records;
    const booths::io::Fd fd = booths::io::open_file(vtd, O_RDONLY);
    if (!fd) return records;
    booths::io::LineReader reader(fd, vtd);
    while (const auto line = reader.next())
        if (const auto record = booths::io::parse_vote(*line))
            records.push_back({record->vote, std::string(record->name)});
    return records;
}

bool has_record_of(const std::string& vtd, std::string_view voter) {
    const booths::io::Fd fd = booths::io::open_file(vtd, O_RDONLY);
    if (!fd) return false;
    booths::io::LineReader reader(fd, vtd);
    while (const auto line = reader.next())
        if (const auto record = booths::io::parse_vote(*line))
            if (booths::io::is_record_of(*record, voter)) return true;
    return false;
}

// The record of booths voted on is a hint that may only err towards
// "unvoted": every booth it holds has a record of the caller in its votes
// file. A record that does not read (torn, damaged) marks every booth
// unvoted, so it holds nothing.
void record_errs_only_towards_unvoted(const Files& files) {
    for (const auto& [name, bytes] : files) {
        if (!name.starts_with("voted/") || name.ends_with(".tmp")) continue;
        const auto entries = voter_record::parse(bytes, "Night Owl");
        if (!entries) continue;
        for (const voter_record::Entry& entry : *entries)
            EXPECT_TRUE(has_record_of(booths::votes_name(entry.definition), "Night Owl"))
                << name << " says voted on " << entry.definition;
    }
}

std::vector<booths::IndexRecord> raw_index() {
    const booths::io::Fd fd = booths::io::open_file("booths.dat", O_RDONLY);
    if (!fd) return {};
    return booths::io::read_index_from(fd, "booths.dat")
        .value_or(std::vector<booths::IndexRecord>{});
}

// arranged: the booth's votes before the operation, whatever their numbers.
void expect_whole_booth(const booths::IndexRecord& record, const std::string& arranged) {
    SCOPED_TRACE(record.filename);
    ASSERT_TRUE(booths::valid_definition_name(record.filename));
    const auto booth = booths::read_definition(record.filename);
    ASSERT_TRUE(booth);
    EXPECT_FALSE(booth->author.empty());
    EXPECT_FALSE(booth->question.empty());
    for (const std::string& answer : booth->answers) EXPECT_FALSE(answer.empty());
    std::set<std::string> voters;
    const std::vector<std::string> before = lines_of(arranged);
    // Where callers pick several choices, one record per choice.
    const bool several = booths::booth_picks(booths::caller_named("Sysop", date), record.filename,
                                             booths::picks_max) > 1;
    for (const Record& vote : records_of(booths::votes_name(record.filename))) {
        const std::string key = several ? std::to_string(vote.vote) + vote.name : vote.name;
        EXPECT_TRUE(voters.insert(key).second) << "two records of " << vote.name;
        if (std::find(before.begin(), before.end(), std::to_string(vote.vote) + vote.name) !=
            before.end())
            continue;
        EXPECT_GE(vote.vote, 1) << vote.name;
        EXPECT_LE(vote.vote, static_cast<std::int64_t>(booth->answers.size())) << vote.name;
    }
}

// Another node's next operations on what the power cut left, and then the
// invariants of every booth file; arranged: the files before the operation.
void expect_sound_after_next_node(const Files& arranged) {
    const auto before = index_now();
    const booths::Caller other = booths::caller_named("Other Node", date);
    if (listed(before, "Bnew.dat") != nullptr) {
        EXPECT_EQ(booths::append_vote(other, "Bnew.vtd", 1), Code::none);
        EXPECT_EQ(vote_of("Bnew.vtd", "Other Node"), 1);
    }
    const std::string_view answers[] = {"Up", "Down"};
    const booths::Created later = booths::create_booth_files(other, {"Later", "Which?", answers});
    EXPECT_EQ(later.code, Code::none);

    const auto index = index_now();
    for (const booths::IndexRecord& record : index) {
        const auto votes = arranged.find(booths::votes_name(record.filename));
        expect_whole_booth(record, votes == arranged.end() ? std::string() : votes->second);
    }
    ASSERT_FALSE(index.empty());
    EXPECT_EQ(index.back().subject, "Later");
    EXPECT_EQ(index.back().filename, later.filename);
    // The index itself is whole again: an even count of CR LF lines.
    EXPECT_EQ(lines_of(read_file("booths.dat")).size() % 2, 0u);
    const auto records = raw_index();
    for (const auto& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".dat") || name == "booths.dat") continue;
        EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                                [&](const booths::IndexRecord& r) { return r.filename == name; }))
            << "an unlisted definition file: " << name;
    }
    for (const auto& [vtd, bytes] : arranged) {
        if (!vtd.ends_with(".vtd") ||
            listed(index, booths::io::definition_of_votes(vtd)) == nullptr)
            continue;
        const auto votes = records_of(vtd);
        for (const std::string& line : lines_of(bytes)) {
            const auto kept = booths::io::parse_vote(line);
            if (!kept || kept->name == "Night Owl") continue;
            EXPECT_TRUE(std::any_of(
                votes.begin(), votes.end(),
                [&](const Record& r) { return r.vote == kept->vote && r.name == kept->name; }))
                << vtd << " lost the vote " << line;
        }
    }
}

std::string listing(const Files& files) {
    std::string text;
    for (const auto& [name, bytes] : files) {
        text += "\n  " + name + ": \"";
        for (const char c : bytes)
            text += c == '\r'   ? std::string("\\r")
                    : c == '\n' ? std::string("\\n")
                    : c == '\0' ? std::string("\\0")
                                : std::string(1, c);
        text += "\"";
    }
    return text;
}

class CrashStates : public FaultDir {
  protected:
    int failures() const {
        return ::testing::UnitTest::GetInstance()
            ->current_test_info()
            ->result()
            ->total_part_count();
    }

    testing_support::ScratchDirectory replay_{testing_support::ScratchDirectory::InMemory{}};
};

TEST_F(CrashStates, EveryStateAPowerCutLeavesKeepsTheBoothsWhole) {
    std::size_t enumerated = 0, distinct = 0, violating = 0;
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        voter_record::keep(false);
        arrange();
        features::current = {};
        if (scenario.arrange) scenario.arrange();
        booths::fault_seam::clear_faults();
        std::optional<crash_model::Snapshot> taken;
        std::vector<crash_model::FsCall> calls;
        std::vector<std::size_t> told; // the calls made when each step returned
        for (const Step& step : scenario.steps) {
            step.keys(*this);
            if (!taken) taken = crash_model::snapshot();
            booths::fault_seam::record_calls(&calls);
            run(step.run);
            booths::fault_seam::record_calls(nullptr);
            console.keys.clear();
            told.push_back(calls.size());
            step.acknowledged();
        }
        // Another node's next operations keep no record.
        voter_record::keep(false);
        ASSERT_FALSE(file_exists("error.log")) << read_file("error.log");
        EXPECT_EQ(std::any_of(calls.begin(), calls.end(),
                              [](const crash_model::FsCall& call) {
                                  return call.kind == crash_model::FsCall::Kind::rename &&
                                         call.target.starts_with("voted/");
                              }),
                  scenario.record_anew);
        const crash_model::Snapshot& before = *taken;
        const crash_model::States states = crash_model::crash_states(before, calls);
        EXPECT_GT(states.distinct.size(), 1u) << "the run changed nothing";
        enumerated += states.enumerated;
        distinct += states.distinct.size();
        std::size_t here = 0;
        for (const crash_model::State& state : states.distinct) {
            SCOPED_TRACE("after " + std::to_string(state.prefix) + " of " +
                         std::to_string(calls.size()) + " calls:" + listing(state.files));
            replay_.clear();
            for (const auto& [name, bytes] : state.files) {
                fs::create_directories(fs::path(replay_ / name).parent_path());
                replay_.write(name, bytes);
            }
            const int failed_before = failures();
            {
                const testing_support::WorkingDirectory in(replay_.path());
                record_errs_only_towards_unvoted(state.files);
                for (std::size_t i = 0; i < scenario.steps.size(); ++i)
                    if (told[i] <= state.prefix) scenario.steps[i].acknowledged();
                if (scenario.always != nullptr) scenario.always();
                expect_sound_after_next_node(before.files);
            }
            if (failures() != failed_before && ++here > 3) break;
        }
        violating += here;
        std::cout << scenario.name << ": " << calls.size() << " calls, " << states.enumerated
                  << " crash states, " << states.distinct.size() << " distinct, " << here
                  << " violating\n";
    }
    std::cout << "all: " << enumerated << " crash states, " << distinct << " distinct, "
              << violating << " violating\n";
    EXPECT_EQ(violating, 0u);
}

} // namespace
} // namespace booth_test
