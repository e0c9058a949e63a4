// The crash model's own rules for names: a change to a name lasts only once
// the directory it stands in is synced, so a writer that syncs the wrong
// directory leaves states where its rename never happened.
#include <gtest/gtest.h>

#include <algorithm>

#include "crashstate/crash_model.h"

namespace {

using crash_model::FsCall;
using Kind = FsCall::Kind;

struct NameCase {
    const char* name;
    const char* work;     // the work file written, then renamed over the target
    const char* target;   // which stood before with "old"
    const char* synced;   // the directory synced after the rename
    bool old_may_survive; // after every call was made
};

class CrashModelNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(CrashModelNames, ARenameLastsOnlyOnceItsDirectoryIsSynced) {
    const NameCase& c = GetParam();
    crash_model::Snapshot before;
    before.files[c.target] = "old";
    before.inodes[c.target] = 1;
    const std::vector<FsCall> run = {
        {Kind::create, c.work, {}, 2, 0, {}},
        {Kind::write, {}, {}, 2, 0, "new"},
        {Kind::sync_file, {}, {}, 2, 0, {}},
        {Kind::rename, c.work, c.target, 0, 0, {}},
        {Kind::sync_directory, c.synced, {}, 0, 0, {}},
    };
    const crash_model::States states = crash_model::crash_states(before, run);
    const bool old_after_all =
        std::any_of(states.distinct.begin(), states.distinct.end(), [&](const auto& state) {
            return state.prefix == run.size() && state.files.at(c.target) == "old";
        });
    EXPECT_EQ(old_after_all, c.old_may_survive);
    // Whatever was synced, nothing but the old or the new bytes stand there.
    for (const crash_model::State& state : states.distinct) {
        const auto at = state.files.find(c.target);
        ASSERT_NE(at, state.files.end());
        EXPECT_TRUE(at->second == "old" || at->second == "new") << at->second;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CrashModelNames,
    ::testing::Values(
        NameCase{"InTheWorkingDirectory", "a.tmp", "a", ".", false},
        NameCase{"InASubdirectory", "voted/a.tmp", "voted/a", "voted", false},
        NameCase{"SyncedWithATrailingSlash", "voted/a.tmp", "voted/a", "voted/", false},
        NameCase{"ASubdirectorysRenameAndTheParentSynced", "voted/a.tmp", "voted/a", ".", true},
        NameCase{"AParentsRenameAndASubdirectorySynced", "a.tmp", "a", "voted", true},
        NameCase{"AcrossDirectoriesAndOnlyTheTargetsSynced", "a.tmp", "voted/a", "voted", true}),
    [](const ::testing::TestParamInfo<NameCase>& param) { return std::string(param.param.name); });

} // namespace
