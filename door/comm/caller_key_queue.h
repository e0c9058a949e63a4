#pragma once
// The caller's keys on the open line: the comm operations hold the line,
// whose key decoder (door/comm/caller_keys.h) turns its bytes into keys.
#include "host/clock.h"

namespace door {

// Whether a key is waiting (a begun sequence is not, until settled), and
// the next one taken, 0 when none.
bool caller_key_waiting();
int take_caller_key();
// An Enter that came in the same read right behind the key just taken is
// dropped: a line-mode client's hot key does not answer the next question.
void drop_enter_behind_caller_key();
// A wait of at most longest, cut short to end when what the caller's line
// holds back is due to be settled.
host::Millis within_escape_wait(host::Millis longest);
// Everything the caller's line holds is forgotten.
void reset_caller_keys();

} // namespace door
