#pragma once
// `pollwick check`: the set-up a node would start with, checked item by item.

namespace check {
// The words after "check"; exit status 0 when every item is well, 1 when
// one is not, 2 for a usage error.
int run(int argc, char** argv);
} // namespace check
