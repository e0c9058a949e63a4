#pragma once
// The booth operations as a caller starts them, in a directory of three
// booths, and the checks that must hold after any of them failed or was
// killed part-way: whole files, no vote lost or doubled, and nothing left
// over once later operations have run.
#include <cerrno>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/booth_session.h"
#include "app/booths/multivote.h"
#include "app/booths/records.h"
#include "app/screens/moderation.h"

namespace booth_test {

namespace fs = std::filesystem;
using booths::Code;

class FaultDir;

struct Operation {
    const char* name;
    void (*keys)(FaultDir&);
    void (*run)();
    std::set<int> codes;      // what the caller may see besides no error
    void (*kept)() = nullptr; // what holds however the operation ended
};

inline const std::string voted_before = "1Ada\r\n2Night Owl\r\n1Bob\r\n";
inline const std::string unvoted_before = "2Ada\r\n";

class FaultDir : public BoothSession {
  public:
    // In memory: these runs write and flush thousands of files.
    void SetUp() override {
        BoothSession::SetUp();
        in_memory_.emplace(memory_.path());
    }
    void TearDown() override {
        in_memory_.reset();
        BoothSession::TearDown();
    }

    using BoothSession::line;
    using BoothSession::lines;
    using BoothSession::select;
    using BoothSession::type;

  protected:
    // Three booths: one the caller voted on, one not yet, and a spare.
    void arrange() {
        for (const fs::directory_entry& entry : fs::directory_iterator("."))
            fs::remove_all(entry.path());
        StoredBooth voted;
        voted.filename = "Avoted.dat";
        voted.subject = "Voted";
        store(voted);
        write_file("Avoted.vtd", voted_before);
        StoredBooth unvoted;
        unvoted.filename = "Bnew.dat";
        unvoted.subject = "Not yet";
        unvoted.add_answer = 1;
        store(unvoted);
        write_file("Bnew.vtd", unvoted_before);
        StoredBooth spare;
        spare.filename = "Cspare.dat";
        spare.subject = "Spare";
        store(spare);
        console.keys.clear();
        console.seen.clear();
        OrbClrScr();
        data_filename[0] = '\0';
        vtd_file[0] = '\0';
    }

    // Runs op with its keys; returns how many calls the file layer made.
    int perform(const Operation& op) {
        op.keys(*this);
        run(op.run);
        const int calls = booths::fault_seam::calls_made();
        booths::fault_seam::clear_faults();
        return calls;
    }

    // Every screen the caller saw, the last one included.
    std::string shown() const {
        std::string all;
        for (const Seen& seen : console.seen) all += seen.text;
        return all + testing_support::screen_text();
    }

    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> all;
        for (const fs::directory_entry& entry : fs::directory_iterator("."))
            all[entry.path().filename().string()] = read_file(entry.path().string());
        return all;
    }

  private:
    testing_support::ScratchDirectory memory_{testing_support::ScratchDirectory::InMemory{}};
    std::optional<testing_support::WorkingDirectory> in_memory_;
};

// The keys of each operation, the happy way through.
inline void create_keys(FaultDir& s) {
    s.lines({"Lunch", "Where?", "Pizza", ""});
    s.type("nnyn");
}

// The settings an operation runs under, put back after it.
struct ModeratedRun {
    explicit ModeratedRun(std::optional<int> sysop_level) : saved_(features::current) {
        features::current.moderate = true;
        features::current.sysop_level = sysop_level;
    }
    ~ModeratedRun() { features::current = saved_; }
    ModeratedRun(const ModeratedRun&) = delete;
    ModeratedRun& operator=(const ModeratedRun&) = delete;

  private:
    features::Features saved_;
};

// Bnew as a booth whose callers pick up to two choices (MULTI_ANSWER).
inline void several_picks(FaultDir& s, const std::string& votes, const char* keys) {
    write_file("Bnew.opt", "CLOSED=NO\r\nRESULTS=ALWAYS\r\nPICKS=2\r\n");
    write_file("Bnew.vtd", votes);
    FaultDir::select("Bnew.dat");
    for (const char* key = keys; *key != '\0'; ++key) {
        if (*key == '/') {
            s.line();
        } else {
            s.type(std::string(1, *key));
        }
    }
}
struct MultiAnswerRun {
    MultiAnswerRun() : saved_(features::current) {
        features::current.multi_answer = true;
        features::current.withdraw = true;
    }
    ~MultiAnswerRun() { features::current = saved_; }
    MultiAnswerRun(const MultiAnswerRun&) = delete;
    MultiAnswerRun& operator=(const MultiAnswerRun&) = delete;

  private:
    features::Features saved_;
};
inline void vote_several() {
    const MultiAnswerRun multi;
    vote_booth();
}
inline const std::string set_before = "2Ada\r\n1Night Owl\r\n2Night Owl\r\n";

// The caller's records in Bnew.vtd are one set or the other, never a mix.
inline void expect_set_one_of(const std::string& old_set, const std::string& new_set) {
    std::string own;
    const std::string votes = read_file("Bnew.vtd");
    for (std::size_t start = 0, end; (end = votes.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        const std::string line = votes.substr(start, end - start);
        if (line.ends_with("Night Owl")) own += line + "\r\n";
    }
    EXPECT_TRUE(own == old_set || own == new_set) << "the caller's set: " << own;
}

inline const std::vector<Operation>& operations() {
    static const std::vector<Operation> all = {
        {"create", create_keys, [] { create_booth(); }, {408, 433}},
        {"vote",
         [](FaultDir& s) {
             FaultDir::select("Bnew.dat");
             s.line("1");
             s.type("n");
         },
         [] { vote_booth(); },
         {651, 791, 862}},
        {"add a choice",
         [](FaultDir& s) {
             FaultDir::select("Bnew.dat");
             s.line("3");
             s.line("Park");
             s.type("yn");
         },
         [] { vote_booth(); },
         {651, 791, 848, 862}},
        // From 1 to 2: the same length, so the digit is written in place.
        // An earlier append that a power cut left as NULs: cut before the vote.
        {"vote after a torn append",
         [](FaultDir& s) {
             append_file("Bnew.vtd", std::string(25, '\0'));
             FaultDir::select("Bnew.dat");
             s.line("1");
             s.type("n");
         },
         [] { vote_booth(); },
         {651, 791, 862, 1330}},
        {"create after a torn append",
         [](FaultDir& s) {
             append_file("booths.dat", "Torn\r\nTo" + std::string(25, '\0'));
             create_keys(s);
         },
         [] { create_booth(); },
         {408, 433, 1330}},
        {"change",
         [](FaultDir& s) {
             FaultDir::select("Avoted.dat");
             s.line("2");
             s.type("n");
         },
         [] { vote_booth(); },
         {651, 862, 1169, 1181, 1192}},
        // From 12 to 2: another length, so the file is rewritten through vtd.tmp.
        {"change rewritten",
         [](FaultDir& s) {
             write_file("Avoted.vtd", "1Ada\r\n12Night Owl\r\n1Bob\r\n");
             FaultDir::select("Avoted.dat");
             s.line("2");
             s.type("n");
         },
         [] { vote_booth(); },
         {651, 862, 1169, 1181, 1192}},
        {"delete",
         [](FaultDir&) { FaultDir::select("Avoted.dat"); },
         [] { delete_booth(3); },
         {1039, 1070, 1090, 1103, 1112, 1122, 1147}},
        {"unvoted walk",
         [](FaultDir& s) {
             s.type("y");
             s.line("1");
             s.type("n");
             s.line();
             s.type("a");
         },
         [] { vote_new(); },
         {651, 791, 862, 1236}},
        {"listing",
         [](FaultDir& s) { s.line("1"); },
         [] {
             if (std::int16_t listed = list_booth()) get_filename(listed);
         },
         {585}},
        {"results",
         [](FaultDir&) { FaultDir::select("Avoted.dat"); },
         [] { view_results(); },
         {884}},
        // A caller's booth awaiting approval: its mark stands before it does.
        {"create held",
         [](FaultDir& s) {
             s.lines({"Held", "Where?", "Pizza", ""});
             s.type("nnyn");
         },
         [] {
             const ModeratedRun moderated(std::nullopt);
             create_booth();
         },
         {408, 433}},
        {"approve",
         [](FaultDir& s) {
             write_file("Cspare.pnd", "");
             FaultDir::select("Cspare.dat");
             s.type("y");
         },
         [] {
             const ModeratedRun moderated(0); // every level has the sysop's rights
             approve_booth();
         },
         {1310}},
        // The whole set as one write: a first vote, a change, an added
        // choice and a withdrawal.
        {"multi vote",
         [](FaultDir& s) { several_picks(s, unvoted_before, "2/1/n"); },
         vote_several,
         {651, 791, 1169, 1181, 1192},
         [] { expect_set_one_of("", "2Night Owl\r\n1Night Owl\r\n"); }},
        {"multi change",
         [](FaultDir& s) { several_picks(s, set_before, "2//n"); },
         vote_several,
         {651, 791, 1169, 1181, 1192},
         [] { expect_set_one_of("1Night Owl\r\n2Night Owl\r\n", "2Night Owl\r\n"); }},
        {"multi add a choice",
         [](FaultDir& s) { several_picks(s, unvoted_before, "1/3/Park/yn"); },
         vote_several,
         {651, 791, 848, 1169, 1181, 1192},
         [] { expect_set_one_of("", "1Night Owl\r\n3Night Owl\r\n"); }},
        {"multi withdraw",
         [](FaultDir& s) { several_picks(s, set_before, "y"); },
         [] {
             const MultiAnswerRun multi;
             withdraw_vote();
         },
         {862, 1169, 1181, 1192},
         [] { expect_set_one_of("1Night Owl\r\n2Night Owl\r\n", ""); }},
    };
    return all;
}

inline const Operation& operation(std::string_view name) {
    for (const Operation& op : operations())
        if (op.name == name) return op;
    return operations().front();
}

struct Fault {
    const char* name;
    int error;
    bool persistent;
};
inline const std::vector<Fault> faults = {
    {"EIO once", EIO, false},
    {"EIO for good", EIO, true},
    {"ENOSPC once", ENOSPC, false},
    {"ENOSPC for good", ENOSPC, true},
    {"EMFILE once", EMFILE, false},
    {"EMFILE for good", EMFILE, true},
    {"EINTR once", EINTR, false},
    {"short write once", booths::fault_seam::short_write, false},
    {"short write, then a full disk", booths::fault_seam::short_write, true},
};

inline std::vector<std::string> lines_of(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    EXPECT_EQ(start, bytes.size()) << "a line without its end: " << bytes;
    return lines;
}

// Codes only logged, never shown to the caller.
inline bool logged_only(int code) {
    return code == 410 || code == 1104 || code == 1170 || code == 1330;
}

inline std::set<int> logged_codes(const std::string& log) {
    std::set<int> codes;
    for (const std::string& line : lines_of(log)) {
        std::smatch match;
        EXPECT_TRUE(std::regex_search(line, match, std::regex(": code (\\d+)$"))) << line;
        if (!match.empty()) codes.insert(std::stoi(match[1]));
    }
    return codes;
}

// Every file parses, and each voter has one record at most.
inline void expect_whole_files(const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        // A work file may stand half written until the next writer removes it.
        if (name.ends_with(".tmp") || name.ends_with(".bak")) continue;
        // A torn append's NULs stay until the next append to the file cuts
        // them; no reader takes a record from them.
        std::string kept = bytes;
        const bool torn = kept.ends_with('\0');
        if (torn) kept.resize(kept.rfind('\n') + 1);
        std::vector<std::string> lines = lines_of(kept);
        if (torn && name == "booths.dat" && lines.size() % 2 != 0) lines.pop_back();
        if (name == "booths.dat") {
            EXPECT_EQ(lines.size() % 2, 0u);
            for (std::size_t i = 1; i < lines.size(); i += 2)
                EXPECT_TRUE(booths::valid_definition_name(lines[i])) << lines[i];
        } else if (name.ends_with(".vtd")) {
            // Where callers pick several choices, one record per choice.
            const auto options = files.find(name.substr(0, name.size() - 3) + "opt");
            const bool several =
                options != files.end() && options->second.find("PICKS=") != std::string::npos;
            std::set<std::string> voters;
            for (const std::string& line : lines) {
                EXPECT_TRUE(std::regex_match(line, std::regex("[0-9]+[^0-9].*"))) << line;
                const std::string voter = line.substr(line.find_first_not_of("0123456789"));
                EXPECT_TRUE(voters.insert(several ? line : voter).second)
                    << "two records of " << voter;
            }
        } else if (name.ends_with(".dat")) {
            EXPECT_GE(lines.size(), 5u);
        }
    }
    // A booth created awaiting approval never stands without its mark.
    if (files.contains("Held.dat")) {
        EXPECT_TRUE(files.contains("Held.pnd"));
    }
}

// Votes of other callers survive wherever their booth does.
inline void expect_votes_kept(const std::map<std::string, std::string>& files) {
    const std::pair<const char*, const char*> others[] = {
        {"Avoted.vtd", "1Ada"}, {"Avoted.vtd", "1Bob"}, {"Bnew.vtd", "2Ada"}};
    for (const auto& [votes, record] : others) {
        const std::string definition = booths::io::definition_of_votes(votes);
        if (!files.contains(definition)) continue;
        ASSERT_TRUE(files.contains(votes)) << votes;
        EXPECT_NE(files.at(votes).find(std::string(record) + "\r\n"), std::string::npos)
            << votes << " lost " << record;
    }
}

// Later operations, with nothing failing: what any earlier one left is gone.
inline void expect_cleared_later() {
    if (booths::io::exists("Avoted.vtd")) {
        EXPECT_EQ(booths::change_vote_file(session_caller(), "Avoted.vtd", 1), Code::none);
    }
    EXPECT_EQ(booths::delete_booth_files(session_caller(), "Cspare.dat").code, Code::none);
    const std::string_view answers[] = {"Up", "Down"};
    EXPECT_EQ(
        booths::create_booth_files(session_caller(), {"Later", "Which?", answers, false, false})
            .code,
        Code::none);
    for (const char* work : {"vtd.tmp", "booths.bak", "booth.tmp"})
        EXPECT_FALSE(booths::io::exists(work)) << work;
    const std::string index = read_file("booths.dat");
    const std::vector<std::string> lines = lines_of(index);
    for (std::size_t i = 1; i < lines.size(); i += 2)
        EXPECT_TRUE(booths::io::exists(lines[i]))
            << "a record of a booth that is gone: " << lines[i];
}

} // namespace booth_test
