// The configuration file as the report and the admin commands read it: the
// BBS's and the sysop's names, and the settings that decide who sees a
// booth's results, checked as the door checks them at start-up.
#include <cerrno>
#include <cstring>

#include "app/report/report.h"
#include "app/screens/features.h"
#include "door/session/line_reader.h"
#include "door/session/settings.h"
#include "host/text.h"

namespace report {

std::optional<Configuration> read_configuration(const std::string& path, std::string& problem) {
    const FilePtr file = host::open_stream(path.c_str(), "r");
    if (!file) {
        problem = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    Configuration config;
    char line[256];
    for (int number = 1; number <= 5; ++number) {
        if (ReadLine(file.get(), line, sizeof line) == nullptr) {
            problem = path + ": line " + std::to_string(number) + " is missing";
            return std::nullopt;
        }
        if (number == 3) config.bbs_name = line;
        if (number == 4) config.sysop = line;
    }
    ReadLine(file.get(), line, sizeof line); // the caller's serial line, if any
    features::declare_settings();
    if (const auto unsound = door::read_settings(file.get(), 7, path)) {
        // The door's start-up message: a bullet, the text, bells.
        for (const char c : *unsound)
            if (static_cast<unsigned char>(c) >= ' ' && c != '\x7F' && c != '\xFE') problem += c;
        while (!problem.empty() && problem.front() == ' ') problem.erase(0, 1);
        return std::nullopt;
    }
    features::take_settings();
    config.results = features::current.results;
    config.options_on = features::booth_options_on();
    config.multi_answer = features::current.multi_answer;
    config.moderate = features::current.moderate;
    return config;
}

} // namespace report
