// Many nodes at once in one directory: votes, changes and withdrawals of
// votes, closings, creations and deletions, then every vote cast and every
// booth kept must be there.
#include <array>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/booths/files.h"
#include "app/booths/options.h"
#include "booth_dir.h"

namespace booth_test {
namespace {

using booths::Code;

// With 8 nodes and rounds 0 to 9, the last choice of node n is vote_in_round(n, 9), which the
// parent works out again to know what the files must hold.
constexpr int node_count = 8;
constexpr int rounds = 10;
constexpr std::array<const char*, 3> shared = {"SharedA", "SharedB", "SharedC"};
constexpr std::array<std::string_view, 2> answers = {"Yes", "No"};

std::string user_of(int node) {
    return "Caller " + std::to_string(node);
}
int vote_in_round(int node, int round) {
    // The result is 1 to 5 and differs from one round to the next, so each change really alters
    // the number: node 7 votes 3 in round 0 and 4 in round 1.
    return (node + round) % 5 + 1;
}
std::string votes_of(const char* base) {
    return std::string(base) + ".vtd";
}

// The definition comes first because its creation settles the file name that the index record must
// carry; filename is set even when creation fails.
bool create(std::string_view subject, std::string& filename) {
    const booths::Created created =
        booths::create_definition(caller(), {subject, "Which?", answers, true, false});
    filename = created.filename;
    return created.code == Code::none &&
           booths::append_index_record(subject, filename) == Code::none;
}

// 0 when every operation succeeded, else the step that failed.
int run_node(int node) {
    // This runs in the forked child, so the parent and the other nodes keep their own callers.
    BoothDir::set_user(user_of(node));
    for (const char* base : shared) {
        // The round 0 votes must precede the loop below, where has_voted has to answer yes from
        // the first round on.
        if (booths::append_vote(caller(), votes_of(base), vote_in_round(node, 0)) != Code::none)
            return 1;
    }
    // All nodes use the one common subject at the same time, so creation has to give each of them
    // a file name of its own. The dropped booth is voted in, changed and deleted again.
    std::string dropped, common, kept;
    if (!create("Own " + std::to_string(node) + " a", dropped)) return 2;
    if (!create("Common subject", common)) return 3;
    if (!create("Own " + std::to_string(node) + " b", kept)) return 4;
    if (booths::append_vote(caller(), booths::votes_name(dropped), 1) != Code::none) return 5;
    for (int round = 1; round < rounds; ++round) {
        for (const char* base : shared) {
            // Another node's rewrite never hides this node's vote, even for a moment.
            if (booths::has_voted(caller(), votes_of(base)) != booths::Voted::yes) return 6;
            if (booths::change_vote_file(caller(), votes_of(base), vote_in_round(node, round)) !=
                Code::none)
                return 7;
        }
    }
    if (booths::change_vote_file(caller(), booths::votes_name(dropped), 2) != Code::none) return 8;
    if (booths::delete_booth_files(caller(), dropped).code != Code::none) return 9;
    // A child's memory is lost to the parent, so the names go through a file. The dropped booth is
    // left out, which makes the parent expect no index record for it.
    std::ofstream("node" + std::to_string(node) + ".txt") << common << '\n' << kept << '\n';
    return 0;
}

// start_node takes a plain function pointer, so its lambda cannot capture the node number. The
// parent sets this just before each fork, and the child keeps the value it had then.
int started_node = 0;

class Concurrency : public BoothDir {};

TEST_F(Concurrency, EveryVoteAndEveryKeptBoothSurvivesManyNodes) {
    for (const char* base : shared) {
        make_booth(base);
        ASSERT_EQ(booths::append_index_record(base, std::string(base) + ".dat"), Code::none);
    }
    std::vector<pid_t> nodes;
    // All nodes are started before the first is waited for; otherwise they would run one after
    // another and never compete.
    for (int node = 0; node < node_count; ++node) {
        started_node = node;
        nodes.push_back(start_node([] { return run_node(started_node); }));
    }
    for (int node = 0; node < node_count; ++node)
        EXPECT_EQ(finish_node(nodes[node]), 0) << "node " << node;

    for (const char* base : shared) {
        std::map<std::string, int> expected;
        for (int node = 0; node < node_count; ++node) {
            // A record is the number followed by the name: node 0 ends with (0 + 9) % 5 + 1 = 5,
            // so "5Caller 0" must stand exactly once.
            expected[std::to_string(vote_in_round(node, rounds - 1)) + user_of(node)] = 1;
        }
        std::map<std::string, int> found;
        std::ifstream in(votes_of(base));
        // getline leaves the CR of the CR LF, which is cut here. Counting instead of collecting
        // makes a doubled record show up as 2.
        for (std::string line; std::getline(in, line);) ++found[line.substr(0, line.size() - 1)];
        EXPECT_EQ(found, expected) << base;
    }

    std::map<std::string, int> expected_index;
    for (const char* base : shared) expected_index[std::string(base) + ".dat"] = 1;
    for (int node = 0; node < node_count; ++node) {
        std::ifstream in("node" + std::to_string(node) + ".txt");
        for (std::string name; std::getline(in, name);) {
            ++expected_index[name];
            EXPECT_TRUE(exists(name)) << name;
        }
    }
    const auto records = booths::read_index();
    ASSERT_TRUE(records);
    std::map<std::string, int> index;
    for (const booths::IndexRecord& record : *records) ++index[record.filename];
    EXPECT_EQ(index, expected_index);
    // This catches two nodes given the same name, which would raise both counts alike and pass the
    // comparison above: 3 shared and 2 * 8 kept booths make 19 distinct names.
    EXPECT_EQ(index.size(), shared.size() + 2 * node_count);
    for (const char* work : {"vtd.tmp", "booths.bak", "error.log"})
        EXPECT_FALSE(exists(work)) << work;
}

// Nodes withdrawing, voting again and closing in one booth at once: each
// node's last word stands, nobody else's record is lost, no work file stays.
int run_withdrawing_node(int node) {
    BoothDir::set_user(user_of(node));
    const std::string vtd = votes_of(shared[0]);
    const std::string definition = std::string(shared[0]) + ".dat";
    if (booths::append_vote(caller(), vtd, vote_in_round(node, 0)) != Code::none) return 1;
    for (int round = 1; round < rounds; ++round) {
        // An empty choice withdraws the vote. The node must then read as not having voted,
        // although others are appending and rewriting in the same file.
        if (booths::rewrite_voter_records(caller(), vtd, std::nullopt) != Code::none) return 2;
        if (booths::has_voted(caller(), vtd) != booths::Voted::no) return 3;
        if (booths::append_vote(caller(), vtd, vote_in_round(node, round)) != Code::none) return 4;
        // Only nodes 0 and 4 write options, in each round, so two writers compete for one options
        // file while votes go on.
        if (node % 4 == 0 &&
            booths::write_options(caller(), definition,
                                  {round % 2 == 0, {}, booths::Visibility::always}) != Code::none)
            return 5;
    }
    // Odd nodes end withdrawn.
    if (node % 2 == 1 && booths::rewrite_voter_records(caller(), vtd, std::nullopt) != Code::none)
        return 6;
    return 0;
}

TEST_F(Concurrency, WithdrawalsVotesAndClosingInOneBoothLoseNothing) {
    // No node acts for Bystander, so this record must come through every rewrite unchanged.
    make_booth(shared[0], "1Bystander\r\n");
    ASSERT_EQ(booths::append_index_record(shared[0], std::string(shared[0]) + ".dat"), Code::none);
    std::vector<pid_t> nodes;
    for (int node = 0; node < node_count; ++node) {
        started_node = node;
        nodes.push_back(start_node([] { return run_withdrawing_node(started_node); }));
    }
    for (int node = 0; node < node_count; ++node)
        EXPECT_EQ(finish_node(nodes[node]), 0) << "node " << node;

    std::map<std::string, int> expected{{"1Bystander", 1}};
    // Only even nodes end with a vote, so with Bystander's the file must hold 1 + 4 = 5 records.
    for (int node = 0; node < node_count; node += 2)
        expected[std::to_string(vote_in_round(node, rounds - 1)) + user_of(node)] = 1;
    std::map<std::string, int> found;
    std::ifstream in(votes_of(shared[0]));
    for (std::string line; std::getline(in, line);) ++found[line.substr(0, line.size() - 1)];
    EXPECT_EQ(found, expected);
    const auto options = booths::parse_options(read(std::string(shared[0]) + ".opt"));
    EXPECT_TRUE(options.has_value()) << "whole, never half written";
    for (const char* work : {"vtd.tmp", "SharedA.otp", "error.log"})
        EXPECT_FALSE(exists(work)) << work;
}

} // namespace
} // namespace booth_test
