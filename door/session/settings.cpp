// The optional settings of the configuration file and the table of names
// they may use: the door's own, then those the application declared.
#include "door/session/settings.h"

#include <array>
#include <vector>

#include "door/orb.h"
#include "door/session/line_reader.h"
#include "host/text.h"

namespace {

struct Setting {
    std::string name;
    OrbSettingCheck check;
    std::optional<std::string> value;
};

int not_empty(const char* value) {
    return value[0] != '\0' ? 1 : 0;
}

// The door's own settings.
std::vector<Setting> door_settings() {
    return {
        {"SESSIONS", not_empty, std::nullopt}, // the session sockets' directory
    };
}

std::vector<Setting>& table() {
    static std::vector<Setting> settings = door_settings();
    return settings;
}

Setting* find(std::string_view name) {
    for (Setting& setting : table())
        if (setting.name == name) return &setting;
    return nullptr;
}

constexpr std::size_t line_max = 255;

constexpr bool is_name_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!is_name_character(c)) return false;
    return true;
}

// A name as the message shows it: short, without control bytes.
std::string shown(std::string_view name) {
    std::string out;
    for (char c : name.substr(0, 40))
        out.push_back(host::is_control(static_cast<unsigned char>(c)) ? '?' : c);
    return out;
}

std::string problem(const char* format, int line, std::string_view file, std::string_view name) {
    std::array<char, 512> text{};
    std::snprintf(text.data(), text.size(), format, line, std::string(file).c_str(),
                  shown(name).c_str());
    return text.data();
}

} // namespace

namespace door {

// A NUL would hide the rest of its line from every check, and text mode
// would join the text on both sides of a lone CR into one name or value.
std::optional<std::string> damage_in(const LineFacts& facts, int line, std::string_view file) {
    if (facts.nul)
        return problem("\xFE ERROR: Line %d of %s holds a NUL byte!\a\a\n", line, file, "");
    if (facts.lone_cr)
        return problem("\xFE ERROR: Line %d of %s holds a lone carriage return!\a\a\n", line, file,
                       "");
    return std::nullopt;
}

} // namespace door

namespace {

// The message for one line, or nullopt when it is a sound setting, a comment
// or blank; a sound setting's value is kept.
std::optional<std::string> take_line(std::string_view text, int line, std::string_view file) {
    const std::string_view content = host::trim_blanks(text);
    if (content.empty() || content.front() == ';') return std::nullopt;
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos)
        return problem("\xFE ERROR: Line %d of %s is not NAME=VALUE!\a\a\n", line, file, "");
    const std::string_view name = host::trim_blanks(content.substr(0, equals));
    const std::string value(host::trim_blanks(content.substr(equals + 1)));
    Setting* setting = is_name(name) ? find(name) : nullptr;
    if (!setting)
        return problem("\xFE ERROR: Line %d of %s: unknown setting %s!\a\a\n", line, file, name);
    if (setting->value)
        return problem("\xFE ERROR: Line %d of %s: %s is set twice!\a\a\n", line, file, name);
    if (!setting->check || setting->check(value.c_str()) == 0)
        return problem("\xFE ERROR: Line %d of %s: bad value for %s!\a\a\n", line, file, name);
    setting->value = value;
    return std::nullopt;
}

} // namespace

namespace door {

std::optional<std::string> read_settings(std::FILE* stream, int first_line,
                                         std::string_view file_name) {
    std::array<char, line_max + 1> buffer{};
    for (int line = first_line; ReadLine(stream, buffer.data(), static_cast<int>(buffer.size()));
         ++line) {
        if (auto message = damage_in(door::last_line_facts(), line, file_name)) return message;
        if (door::last_line_facts().length > line_max)
            return problem("\xFE ERROR: Line %d of %s is too long!\a\a\n", line, file_name, "");
        if (auto message = take_line(buffer.data(), line, file_name)) return message;
    }
    return std::nullopt;
}

void clear_settings() {
    table() = door_settings();
}

} // namespace door

int OrbDeclareSetting(const char* name, OrbSettingCheck check) {
    if (!name || !is_name(name) || find(name)) return 0;
    table().push_back({name, check, std::nullopt});
    return 1;
}

const char* OrbSetting(const char* name) {
    const Setting* setting = name ? find(name) : nullptr;
    return setting && setting->value ? setting->value->c_str() : nullptr;
}
