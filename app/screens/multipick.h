#pragma once
// The vote screen's prompt for a booth whose callers may pick several
// choices: one number at a time, up to the booth's picks, each choice once.
#include <optional>
#include <vector>

namespace multipick {

struct Picked {
    std::vector<int> choices; // in the order picked, each once
    bool add = false;         // the last pick was "Add your own choice."
};

// Asks for up to picks distinct numbers from 1 to items; add_item (0: none)
// is the "Add your own choice." item, which ends the picking. Enter alone
// after a pick finishes; nullopt when the caller aborts with 0.
std::optional<Picked> ask(int picks, int items, int add_item);

} // namespace multipick
