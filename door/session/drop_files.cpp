// The drop-file readers: each finds its file in doorfilepath (or where
// --dropfile says), fills the session record from it, or ends the program
// with a message and code 1.
#include "door/session/drop_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include "door/orb.h"
#include "door/session/line_reader.h"
#include "door/session/startup_message.h"
#include "host/text.h"

namespace {

using host::copy_field;

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using DirectoryPtr = std::unique_ptr<DIR, DirectoryCloser>;

std::string dropfile_override;

bool is_directory(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// BBS packages on Linux write "door.sys" as often as "DOOR.SYS". Of several
// spellings the smallest wins, so the choice does not hang on directory order.
std::string case_insensitive_match(const std::string& directory, std::string_view name) {
    DirectoryPtr listing(::opendir(directory.empty() ? "." : directory.c_str()));
    if (!listing) return {};
    std::string found;
    while (const dirent* entry = ::readdir(listing.get())) {
        std::string_view candidate = entry->d_name;
        if (host::equal_ignoring_ascii_case(candidate, name) &&
            (found.empty() || candidate < found))
            found = candidate;
    }
    return found;
}

// A directory and a name in it; an exact name is not looked up ignoring case.
struct Place {
    std::string directory; // empty or ending in '/'
    std::string name;
    bool exact = false;
};

Place split_path(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {"", path, true};
    return {path.substr(0, slash + 1), path.substr(slash + 1), true};
}

// Where a reader's file is looked for. With --dropfile naming a file, that
// file is the reader's main file and any other (USERS) lies beside it.
Place place_of(std::string_view name, bool main_file) {
    const std::string& over = dropfile_override;
    if (over.empty()) return {doorfilepath, std::string(name)};
    if (over.back() == '/' || is_directory(over))
        return {over + (over.back() == '/' ? "" : "/"), std::string(name)};
    Place file = split_path(over);
    if (main_file) return file;
    return {file.directory, std::string(name)};
}

// The drop file's full name, also left in gfilename for the messages.
std::string locate(std::string_view name, bool main_file = true) {
    const Place place = place_of(name, main_file);
    std::string path = place.directory + place.name;
    if (!FileExists(path.c_str())) {
        std::string other =
            place.exact ? std::string() : case_insensitive_match(place.directory, name);
        if (other.empty()) {
            copy_field(gfilename, path);
            door::startup_failure("\xFE ERROR: %s not found!\a\a\n", gfilename);
        }
        path = place.directory + other;
    }
    copy_field(gfilename, path);
    return path;
}

FilePtr open_or_fail(const std::string& path, const char* mode) {
    FilePtr file = host::open_stream(path.c_str(), mode);
    if (!file) door::startup_failure("\xFE ERROR opening file: %s!\a\a\n", gfilename);
    return file;
}

// ---- Line conversions ------------------------------------------------------

// Every field but the rate keeps the low 16 bits of the number.
std::int16_t number16(const char* line) {
    return static_cast<std::int16_t>(door_number(line));
}

// The number rule without its wrap: the value is held at -limit or limit.
std::int64_t held_number(const char* line, std::int64_t limit) {
    const auto* p = reinterpret_cast<const unsigned char*>(line);
    while (host::is_space(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    std::int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = std::min(value * 10 + (*p - '0'), limit);
    return negative ? -value : value;
}

std::int16_t held16(std::int64_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, INT16_MIN, INT16_MAX));
}

// An allowance of 32,768 minutes or more is held at the field's top, not
// turned into a negative one that ends the session at once.
std::int16_t minutes(const char* line) {
    return held16(held_number(line, INT16_MAX + 1));
}

// Whole minutes of the full value, held at the field's ends likewise.
std::int16_t minutes_of_seconds(const char* line) {
    return held16(held_number(line, std::int64_t{INT16_MAX + 1} * 60) / 60);
}

// The first three characters, normally COM, are skipped unread.
std::int16_t port_number(const char* line) {
    return std::strlen(line) <= 3 ? std::int16_t{0} : number16(line + 3);
}

std::int16_t flag(const char* line, const char* text) {
    return std::strcmp(line, text) == 0 ? 1 : 0;
}

// Only ever raised: other text leaves the field as it was.
void raise_error_correcting_if(const char* line, const char* text) {
    if (flag(line, text)) OrbErrorCorrecting = 1;
}

// ---- The caller's name -----------------------------------------------------

// The file the caller's name came from, and whether a line of it held a
// byte that the name as kept loses: a NUL ends it early, text mode drops a
// lone CR. Such a name could pass for another caller's.
std::string name_file;
bool name_line_damaged = false;
std::string drop_file_read; // the drop file last read

void note_name_line() {
    const door::LineFacts& facts = door::last_line_facts();
    name_file = gfilename;
    if (facts.nul || facts.lone_cr) name_line_damaged = true;
}

void forget_name_source() {
    name_file.clear();
    name_line_damaged = false;
}

void store_user_name(const char* line) {
    note_name_line();
    copy_field(OrbUserName, line);
}

// ---- Text drop files -------------------------------------------------------

struct LineRule {
    int line;
    void (*store)(const char* line);
};

enum class LastLine { required, may_be_missing };

// Reads lines 1 to the last rule's line; lines without a rule are read and
// dropped, and each stored line is stored as soon as it is read. False when
// a file allowed to end before its last line did so.
bool read_text_file(std::string_view name, std::span<const LineRule> rules,
                    LastLine last_line = LastLine::required) {
    forget_name_source();
    std::string path = locate(name);
    drop_file_read = path;
    gfile = open_or_fail(path, "r");
    const int last = rules.back().line;
    auto rule = rules.begin();
    for (int line = 1; line <= last; ++line) {
        const bool optional = line == last && last_line == LastLine::may_be_missing;
        const char* text = optional ? ReadLine(gfile.get(), gline, sizeof gline) : NextLine();
        if (!text) {
            gfile.reset();
            return false;
        }
        if (rule != rules.end() && rule->line == line) (rule++)->store(text);
    }
    gfile.reset();
    return true;
}

void copy_user_name_to_alias() {
    copy_field(OrbAlias, OrbUserName);
}

constexpr std::array door_sys_rules{
    LineRule{1, [](const char* l) { OrbSerialPort = port_number(l); }},
    LineRule{2, [](const char* l) { OrbBaudRate = OrbSerialPort != 0 ? door_number(l) : 0; }},
    LineRule{4, [](const char* l) { OrbNode = number16(l); }},
    LineRule{10, store_user_name},
    LineRule{11, [](const char* l) { copy_field(OrbCityState, l); }},
    LineRule{12, [](const char* l) { copy_field(OrbPhoneNumber, l); }},
    LineRule{15, [](const char* l) { OrbSecurityLevel = number16(l); }},
    LineRule{19, [](const char* l) { OrbMinutesLeft = minutes(l); }},
    LineRule{20, [](const char* l) { OrbAnsiColor = flag(l, "GR"); }},
    LineRule{36, [](const char* l) { copy_field(OrbAlias, l); }},
};

constexpr std::array dorinfo_rules{
    LineRule{4, [](const char* l) { OrbSerialPort = port_number(l); }},
    LineRule{5, [](const char* l) { OrbBaudRate = door_number(l); }},
    LineRule{7, store_user_name},
    // The blank goes in even when the last name is empty.
    LineRule{8,
             [](const char* l) {
                 note_name_line();
                 copy_field(OrbUserName, std::string(OrbUserName) + ' ' + l);
             }},
    LineRule{9, [](const char* l) { copy_field(OrbCityState, l); }},
    LineRule{10, [](const char* l) { OrbAnsiColor = flag(l, "1"); }},
    LineRule{11, [](const char* l) { OrbSecurityLevel = number16(l); }},
    LineRule{12, [](const char* l) { OrbMinutesLeft = minutes(l); }},
};

// Codes outside the table leave the rate alone.
void store_rate_code(const char* line) {
    constexpr std::array<std::int32_t, 6> rates{2400, 300, 1200, 9600, 19200, 0};
    auto code = static_cast<std::uint16_t>(door_number(line));
    if (code < rates.size()) OrbBaudRate = rates[code];
}

constexpr std::array callinfo_rules{
    LineRule{1, store_user_name},
    LineRule{2, store_rate_code},
    LineRule{3, [](const char* l) { copy_field(OrbCityState, l); }},
    LineRule{4, [](const char* l) { OrbSecurityLevel = number16(l); }},
    LineRule{5, [](const char* l) { OrbMinutesLeft = minutes(l); }},
    LineRule{6, [](const char* l) { OrbAnsiColor = flag(l, "COLOR"); }},
    LineRule{17, [](const char* l) { copy_field(OrbPhoneNumber, l); }},
    LineRule{29, [](const char* l) { OrbSerialPort = port_number(l); }},
    LineRule{33, [](const char* l) { raise_error_correcting_if(l, "MNP/ARQ Connection"); }},
    LineRule{35, [](const char* l) { OrbNode = number16(l); }},
};

constexpr std::array sfdoors_rules{
    LineRule{2, store_user_name},
    LineRule{5, [](const char* l) { OrbBaudRate = door_number(l); }},
    LineRule{6, [](const char* l) { OrbSerialPort = number16(l); }},
    LineRule{7, [](const char* l) { OrbMinutesLeft = minutes(l); }},
    LineRule{10, [](const char* l) { OrbAnsiColor = flag(l, "TRUE"); }},
    LineRule{11, [](const char* l) { OrbSecurityLevel = number16(l); }},
    LineRule{21, [](const char* l) { raise_error_correcting_if(l, "TRUE"); }},
    LineRule{24, [](const char* l) { OrbNode = number16(l); }},
};

constexpr std::array chain_rules{
    LineRule{2, [](const char* l) { copy_field(OrbAlias, l); }},
    LineRule{3, store_user_name},
    LineRule{11, [](const char* l) { OrbSecurityLevel = number16(l); }},
    LineRule{14, [](const char* l) { OrbAnsiColor = flag(l, "1"); }},
    LineRule{16, [](const char* l) { OrbMinutesLeft = minutes_of_seconds(l); }},
    LineRule{20, [](const char* l) { OrbBaudRate = door_number(l); }},
    LineRule{21, [](const char* l) { OrbSerialPort = number16(l); }},
};

constexpr std::array tribbs_rules{
    LineRule{2, store_user_name},
    LineRule{4, [](const char* l) { OrbSecurityLevel = number16(l); }},
    LineRule{6, [](const char* l) { OrbAnsiColor = flag(l, "Y"); }},
    LineRule{7, [](const char* l) { OrbMinutesLeft = minutes(l); }},
    LineRule{8, [](const char* l) { copy_field(OrbPhoneNumber, l); }},
    LineRule{11, [](const char* l) { OrbNode = number16(l); }},
    LineRule{12, [](const char* l) { OrbSerialPort = number16(l); }},
    LineRule{13, [](const char* l) { OrbBaudRate = door_number(l); }},
    LineRule{16, [](const char* l) { raise_error_correcting_if(l, "Y"); }},
    LineRule{19, [](const char* l) { copy_field(OrbAlias, l); }},
};

// ---- DOOR32.SYS ------------------------------------------------------------

door::Door32Transport door32_lines;
std::optional<door::Door32Transport> door32_read;

// Whether the number rule finds digits at all, so that "0" and a word differ.
bool has_number(std::string_view text) {
    text = host::trim_blanks(text);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    return !text.empty() && text.front() >= '0' && text.front() <= '9';
}

// 0 is plain; 1 is ANSI, and 2 to 4 are terminals that take ANSI as well.
// Some packages write the word instead; anything else leaves the default.
void store_emulation(const char* line) {
    std::string_view word = host::trim_blanks(line);
    if (host::equal_ignoring_ascii_case(word, "ASCII")) {
        OrbAnsiColor = 0;
    } else if (host::equal_ignoring_ascii_case(word, "ANSI")) {
        OrbAnsiColor = 1;
    } else if (has_number(word)) {
        std::int32_t code = door_number(line);
        if (code >= 0 && code <= 4) OrbAnsiColor = code == 0 ? 0 : 1;
    }
}

// One package writes the time left in seconds under the minutes' line.
void store_door32_minutes(const char* line) {
    OrbMinutesLeft =
        door32_lines.package.starts_with("WWIV") ? minutes_of_seconds(line) : minutes(line);
}

constexpr std::array door32_rules{
    LineRule{1, [](const char* l) { door32_lines.comm_type = door_number(l); }},
    LineRule{2, [](const char* l) { door32_lines.handle = door_number(l); }},
    LineRule{3, [](const char* l) { OrbBaudRate = door_number(l); }},
    LineRule{4, [](const char* l) { door32_lines.package = l; }},
    LineRule{6, store_user_name},
    LineRule{7, [](const char* l) { copy_field(OrbAlias, l); }},
    LineRule{8, [](const char* l) { OrbSecurityLevel = number16(l); }},
    LineRule{9, store_door32_minutes},
    LineRule{10, store_emulation},
    LineRule{11, [](const char* l) { OrbNode = number16(l); }},
};

// ---- PCBOARD.SYS and USERS -------------------------------------------------

constexpr std::size_t pcboard_size = 128;
constexpr std::size_t users_record_size = 400;

template <std::size_t N>
std::array<unsigned char, N> read_binary_file(std::string_view name, bool main_file) {
    std::string path = locate(name, main_file);
    FilePtr file = open_or_fail(path, "rb");
    std::array<unsigned char, N> bytes{};
    if (std::fread(bytes.data(), 1, N, file.get()) != N)
        door::startup_failure("\xFE Error reading file: %s!\n\a\a", gfilename);
    return bytes;
}

// A blank-padded field: NUL bytes add nothing, the bytes after them still count.
// Fields are at most 25 bytes, so they always fit the 81-byte targets.
void fixed_text(std::span<char> field, std::span<const unsigned char> bytes, std::size_t offset,
                std::size_t width) {
    field[0] = '\0';
    std::size_t length = 0;
    for (unsigned char byte : bytes.subspan(offset, width)) {
        if (length + 1 >= field.size()) break;
        StrChar(field.data(), byte);
        if (byte != 0) ++length;
    }
    TrimSpaces(field.data());
}

constexpr std::int16_t signed_byte(unsigned char byte) {
    return static_cast<std::int8_t>(byte);
}

constexpr std::int16_t low_byte_first(unsigned char low, unsigned char high) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
}

} // namespace

namespace door {

bool is_clean_name(std::string_view name) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (host::is_control(byte)) return false;
    }
    return true;
}

const std::string& drop_file_name() {
    return drop_file_read;
}

std::optional<std::string> caller_name_problem() {
    if (!name_line_damaged && is_clean_name(OrbUserName)) return std::nullopt;
    return "\xFE ERROR: The caller's name in " + name_file + " holds control characters!\a\a\n";
}

} // namespace door

void TrimSpaces(char* text) {
    std::size_t lead = std::strspn(text, " ");
    std::memmove(text, text + lead, std::strlen(text + lead) + 1);
    std::size_t length = std::strlen(text);
    while (length > 1 && text[length - 1] == ' ') text[--length] = '\0';
}

void ReadDoorSys() {
    read_text_file("DOOR.SYS", door_sys_rules);
}

void ReadDorInfo() {
    read_text_file("DORINFO1.DEF", dorinfo_rules);
    copy_user_name_to_alias();
}

void ReadCallInfo() {
    read_text_file("CALLINFO.BBS", callinfo_rules);
    copy_user_name_to_alias();
}

void ReadSFDoors() {
    read_text_file("SFDOORS.DAT", sfdoors_rules);
    copy_user_name_to_alias();
}

void ReadChainTxt() {
    read_text_file("CHAIN.TXT", chain_rules);
}

// TriBBS itself and IcyBoard write the file without the alias line.
void ReadTriBBS() {
    if (!read_text_file("TRIBBS.SYS", tribbs_rules, LastLine::may_be_missing))
        copy_user_name_to_alias();
}

void ReadDoor32Sys() {
    door32_read.reset();
    door32_lines = {};
    read_text_file("DOOR32.SYS", door32_rules);
    door32_read = door32_lines;
}

namespace door {

const std::optional<Door32Transport>& door32_transport() {
    return door32_read;
}

void set_dropfile_override(std::string_view path) {
    dropfile_override = path;
}

} // namespace door

// USERS is looked for only once PCBOARD.SYS has been read whole; its first
// record is taken, since nothing read from PCBOARD.SYS names the caller's.
void ReadPCBoard() {
    forget_name_source();
    const auto pcb = read_binary_file<pcboard_size>("PCBOARD.SYS", true);
    name_file = drop_file_read = gfilename;
    const auto user = read_binary_file<users_record_size>("USERS", false);

    OrbSerialPort = static_cast<std::int16_t>(signed_byte(pcb[125]) - '0');
    fixed_text(gline, pcb, 18, 5);
    OrbBaudRate = door_number(gline);
    fixed_text(OrbUserName, pcb, 84, 25);
    fixed_text(OrbCityState, user, 25, 24);
    OrbAnsiColor = pcb[11] == 'Y' ? 1 : 0;
    OrbSecurityLevel = user[107];
    OrbMinutesLeft = low_byte_first(pcb[109], pcb[110]);
    fixed_text(OrbPhoneNumber, user, 61, 13);
    OrbNode = signed_byte(pcb[111]);
    copy_user_name_to_alias();
}
