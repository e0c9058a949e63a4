#pragma once
// The states a POSIX file system may leave after a power cut during a
// recorded run of the booth file layer: the directory as it was, then any
// prefix of the run's calls, of which every change that a later sync in the
// prefix covers has reached the disk (a file's writes and cuts by its
// fsync or fdatasync, the names made, renamed and removed by the fsync of
// the directory they stand in, a rename by both its directories') and every
// other change may have or not, in any subset. An append that had not been synced may also have
// left its length in NULs (its size on disk before its bytes, as ext4 may).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/booths/io.h"

namespace crash_model {

using Files = std::map<std::string, std::string>;
using booths::fault_seam::FsCall;

// The working directory's regular files, those in the directories below
// it too ("voted/x"), and their inodes.
struct Snapshot {
    Files files;
    std::map<std::string, std::uint64_t> inodes;
};
Snapshot snapshot();

struct State {
    Files files;
    std::size_t prefix = 0; // the most calls of the run that had been made
};

struct States {
    std::vector<State> distinct;
    std::size_t enumerated = 0; // every choice of prefix and subset
};
States crash_states(const Snapshot& before, const std::vector<FsCall>& run);

} // namespace crash_model
