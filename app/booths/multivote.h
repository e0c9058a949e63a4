#pragma once
// The votes of a caller who may pick several choices: the whole set is
// written at once, first vote and change alike, through the work file
// "vtd.tmp" and one rename, so no reader, no other node and no power cut
// ever sees part of a set. The file keeps the seed's line format, one
// record per chosen choice, so every reader counts a set as it stands.
#include <span>
#include <string_view>

#include "app/booths/files.h"

namespace booths {

// Replaces the caller's records in the votes file vtd by one record per
// number of picks, in that order, where the caller's first record stood
// (at the end for a first vote, creating the file); every other record is
// kept byte for byte and in order, votes appended meanwhile included. No
// picks drops the caller's records. The locks are "vtd.lck", the booth's
// definition file (no deletion meanwhile) and the votes file. With
// MARK_UNVOTED the caller's record of booths voted on follows
// (app/booths/vote_hooks.h). Codes:
// append_vote (791) when the booth has gone, a number is out of range or
// twice in picks, or a first vote cannot be written; for a caller who had
// records, rename_votes (1169, the work file cannot be made),
// read_votes_work (1181) or write_votes (1192). On any failure the votes
// file is as it was.
Code write_voter_set(const Caller& caller, std::string_view vtd, std::span<const int> picks);

} // namespace booths
