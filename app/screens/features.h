#pragma once
// The voting additions that the configuration's settings turn on, and the
// rights they give. With every setting absent each one is off and the door
// behaves, screen for screen and file for file, as it always has.
#include <cstdint>
#include <optional>

#include "app/booths/options.h"

namespace features {

enum class ResultsStyle { percent, counts };

struct Features {
    bool withdraw = false;                                   // WITHDRAW
    bool closing = false;                                    // CLOSING
    booths::Visibility results = booths::Visibility::always; // RESULTS: the default
    ResultsStyle style = ResultsStyle::percent;              // RESULTS_STYLE
    int create_level = 0;                                    // CREATE_LEVEL
    int vote_level = 0;                                      // VOTE_LEVEL
    int add_choice_level = 0;                                // ADD_CHOICE_LEVEL
    std::optional<int> sysop_level;                          // SYSOP_LEVEL
    bool standing = false;                                   // STANDING
    std::optional<int> retire_after;                         // RETIRE_AFTER, in days
    bool moderate = false;                                   // MODERATE
    std::optional<int> max_open_booths;                      // MAX_OPEN_BOOTHS
    bool multi_answer = false;                               // MULTI_ANSWER
    // Not a setting: MODERATE for a caller with the sysop's rights, who
    // approves booths (the menu offers the key by it).
    bool approving = false;
};

// The session's features, from the settings; tests set them directly.
extern Features current;

// Declares the application's settings; before OrbInitialize.
void declare_settings();
// Takes the values read at start-up into current.
void take_settings();

// Booths carry options files: the author chooses per booth at creation.
bool booth_options_on();

// The caller has the sysop's rights: the sysop's name, or SYSOP_LEVEL
// reached, as a local logon reaches it. A local logon passes every level
// gate below.
bool caller_is_sysop();
bool may_create();
bool may_vote();
bool may_add_choice();

// Today by the door's clock, which closing dates are measured against.
booths::Day today();

} // namespace features
