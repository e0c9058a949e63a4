#pragma once
// `pollwick fscheck DIR_A DIR_B`: whether one booth directory, reached by
// two paths (two mounts of a network file system, from two machines or on
// one), keeps what the nodes rely on: locks that exclude across the paths,
// whole appends, renames seen at once, and a read after a lock that sees
// the other side's write. One line per check and a verdict.

namespace fscheck {

// Exit status 0 when every check passed, 1 when one failed, 2 on a usage error.
int run(int argc, char** argv);

} // namespace fscheck
