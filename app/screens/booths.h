#pragma once
// The booth operations the main menu starts, and the current selection.
#include <cstdint>

#include "app/booths/files.h"

extern char data_filename[14]; // selected booth's definition file; empty: none
extern char vtd_file[14];      // selected booth's votes file
extern BoothDate date;         // the session's date, read once at start-up

// The session's caller as the booth files see it: OrbUserName, date, and
// a lost carrier ending a lock wait.
booths::Caller session_caller();
// What voted_yet's scan of the selected booth's votes file saw, carried to
// the vote or the change that follows; a new selection empties it.
extern booths::VotesScan selected_votes;
// The last voted_yet found the votes file standing but unreadable (and
// said so): no vote may be added on a guess, nor a change offered.
bool votes_unreadable();

// How many booths the index holds: wide enough for any index on disk.
using booth_count = std::int32_t;

std::int16_t create_booth();
booth_count list_booth();
std::int16_t get_filename(booth_count booths);
std::int16_t voted_yet();
std::int16_t vote_booth();
// Asks for a caller's own choice and appends it to the selected booth.
std::int16_t add_choice();
std::int16_t change_vote(std::int16_t ansnum);
std::int16_t view_results();
std::int16_t delete_booth(booth_count booths);
std::int16_t vote_new();
// The selected booth closed by its author or the sysop (CLOSING).
std::int16_t close_booth();
// The caller's vote in the selected booth withdrawn (WITHDRAW).
std::int16_t withdraw_vote();
