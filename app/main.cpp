#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/admin/admin.h"
#include "app/admin/check.h"
#include "app/admin/fscheck.h"
#include "app/report/report.h"
#include "app/screens/pollwick.h"
#include "door/orb.h"

namespace {

int help(int, char**);

// The sysop's subcommands: run before the door starts, with no caller and
// no configuration file. Each gets the words after its name. A
// configuration file of such a name is still reachable as ./who.
struct Subcommand {
    std::string_view name;
    int (*run)(int argc, char** argv);
};
constexpr std::array<Subcommand, 7> subcommands{{
    {"report", report::run},
    {"booths", admin::run},
    {"check", check::run},
    {"fscheck", fscheck::run},
    {"who", OrbWho},
    {"watch", OrbWatch},
    {"help", help},
}};

// What --help says of each subcommand, shown for those in the table above.
struct SubcommandUsage {
    std::string_view name;
    std::string_view words; // after "pollwick NAME"
    std::string_view what;
};
constexpr std::array<SubcommandUsage, 7> usages{{
    {"report",
     "[--all] [--voters] [--format text|csv|json|html] [--config FILE] [--title TEXT] [DIR]",
     "the booths of DIR and their counts, for the sysop or a web page"},
    {"booths", "[--config FILE] [--yes] [DIR] COMMAND",
     "the booths of DIR looked after from the shell: list, results, close, reopen, closes, "
     "delete, export, import, approve"},
    {"check", "CONFIG [--dropfile PATH]", "the set-up a node would start with, item by item"},
    {"fscheck", "DIR_A DIR_B",
     "whether two paths to one booth directory (two machines' mounts) lock, append and rename "
     "as the nodes need"},
    {"who", "[--sessions DIR]", "the sessions running, one line each"},
    {"watch", "[--sessions DIR] [NODE | PID]", "one session's screen and keys, until Ctrl+]"},
    {"help", "", "this text (also -h, --help)"},
}};

bool is_subcommand(std::string_view name) {
    for (const Subcommand& sub : subcommands)
        if (sub.name == name) return true;
    return false;
}

std::string subcommand_usage() {
    std::string text = "Subcommands, for the sysop at a shell:\n";
    for (const SubcommandUsage& usage : usages) {
        if (!is_subcommand(usage.name)) continue;
        text += "  pollwick " + std::string(usage.name);
        if (!usage.words.empty()) text += " " + std::string(usage.words);
        text += "\n      " + std::string(usage.what) + "\n";
    }
    return text;
}

// The door's own usage, which ends with the subcommands.
int help(int, char**) {
    char program[] = "pollwick";
    char option[] = "--help";
    char* arguments[] = {program, option, nullptr};
    return pollwick_main(2, arguments);
}

} // namespace

int main(int argc, char** argv) {
    declare_application();
    static const std::string more = subcommand_usage();
    OrbSetUsage(more.c_str());
    if (argc > 1) {
        for (const Subcommand& sub : subcommands)
            if (argv[1] == sub.name) return sub.run(argc - 2, argv + 2);
    }
    return pollwick_main(argc, argv);
}
