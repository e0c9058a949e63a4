#include "app/screens/features.h"

#include <array>
#include <cstring>
#include <string_view>

#include "app/booths/io.h"
#include "app/booths/voter_record.h"
#include "door/orb.h"
#include "host/clock.h"

namespace features {

Features current;

namespace {

constexpr int level_max = 32767; // OrbSecurityLevel's range

int yes_or_no(const char* value) {
    return std::strcmp(value, "YES") == 0 || std::strcmp(value, "NO") == 0;
}
int visibility(const char* value) {
    return booths::parse_visibility(value).has_value();
}
int locks(const char* value) {
    return std::strcmp(value, "STRICT") == 0 || std::strcmp(value, "BEST_EFFORT") == 0;
}
int results_style(const char* value) {
    return std::strcmp(value, "PERCENT") == 0 || std::strcmp(value, "COUNTS") == 0;
}

// Decimal digits only, 0 to level_max.
std::optional<int> level_of(const char* value) {
    const std::string_view text(value);
    if (text.empty() || text.size() > 5) return std::nullopt;
    int level = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        level = level * 10 + (c - '0');
    }
    if (level > level_max) return std::nullopt;
    return level;
}
int level(const char* value) {
    return level_of(value).has_value();
}

struct Declared {
    const char* name;
    OrbSettingCheck check;
};
constexpr std::array<Declared, 15> settings{{
    {"WITHDRAW", yes_or_no},
    {"CLOSING", yes_or_no},
    {"RESULTS", visibility},
    {"RESULTS_STYLE", results_style},
    {"CREATE_LEVEL", level},
    {"VOTE_LEVEL", level},
    {"ADD_CHOICE_LEVEL", level},
    {"SYSOP_LEVEL", level},
    {"LOCKS", locks},
    {"STANDING", yes_or_no},
    {"RETIRE_AFTER", level}, // days
    {"MODERATE", yes_or_no},
    {"MAX_OPEN_BOOTHS", level},
    {"MULTI_ANSWER", yes_or_no},
    {"MARK_UNVOTED", yes_or_no},
}};

bool yes(const char* name) {
    const char* value = OrbSetting(name);
    return value && std::strcmp(value, "YES") == 0;
}

std::optional<int> level_setting(const char* name) {
    const char* value = OrbSetting(name);
    return value ? level_of(value) : std::nullopt;
}

} // namespace

void declare_settings() {
    for (const Declared& setting : settings) OrbDeclareSetting(setting.name, setting.check);
}

void take_settings() {
    Features taken;
    taken.withdraw = yes("WITHDRAW");
    taken.closing = yes("CLOSING");
    if (const char* value = OrbSetting("RESULTS"))
        taken.results = booths::parse_visibility(value).value_or(booths::Visibility::always);
    if (const char* value = OrbSetting("RESULTS_STYLE"); value && std::strcmp(value, "COUNTS") == 0)
        taken.style = ResultsStyle::counts;
    taken.create_level = level_setting("CREATE_LEVEL").value_or(0);
    taken.vote_level = level_setting("VOTE_LEVEL").value_or(0);
    taken.add_choice_level = level_setting("ADD_CHOICE_LEVEL").value_or(0);
    taken.sysop_level = level_setting("SYSOP_LEVEL");
    taken.standing = yes("STANDING");
    taken.retire_after = level_setting("RETIRE_AFTER");
    taken.moderate = yes("MODERATE");
    taken.max_open_booths = level_setting("MAX_OPEN_BOOTHS");
    taken.multi_answer = yes("MULTI_ANSWER");
    current = taken;
    const char* locks_value = OrbSetting("LOCKS");
    booths::io::allow_unlocked(locks_value && std::strcmp(locks_value, "BEST_EFFORT") == 0);
    current.approving = current.moderate && caller_is_sysop();
    voter_record::keep(yes("MARK_UNVOTED"));
}

bool booth_options_on() {
    return current.closing || current.results != booths::Visibility::always;
}

// A local logon is the sysop at the console, whose security level stays
// the 0 the status line shows: it counts as SYSOP_LEVEL reached, and passes
// every level gate even without one.
bool caller_is_sysop() {
    return std::strcmp(OrbUserName, OrbSysopName) == 0 ||
           (current.sysop_level &&
            (OrbLocalLogon() != 0 || OrbSecurityLevel >= *current.sysop_level));
}

namespace {
bool reaches(int level) {
    return OrbLocalLogon() != 0 || OrbSecurityLevel >= level;
}
} // namespace

bool may_create() {
    return reaches(current.create_level);
}
bool may_vote() {
    return reaches(current.vote_level);
}
bool may_add_choice() {
    return reaches(current.add_choice_level);
}

booths::Day today() {
    const host::LocalTime now = host::clock().now();
    return {now.year, now.month, now.day};
}

} // namespace features
