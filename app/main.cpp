#include <array>
#include <string_view>

#include "app/admin.h"
#include "app/fscheck.h"
#include "app/pollwick.h"
#include "app/report.h"
#include "door/orb.h"

namespace {

// The sysop's subcommands: run before the door starts, with no caller and
// no configuration file. Each gets the words after its name. A
// configuration file of such a name is still reachable as ./who.
struct Subcommand {
    std::string_view name;
    int (*run)(int argc, char** argv);
};
constexpr std::array<Subcommand, 5> subcommands{{
    {"report", report::run},
    {"booths", admin::run},
    {"fscheck", fscheck::run},
    {"who", OrbWho},
    {"watch", OrbWatch},
}};

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        for (const Subcommand& sub : subcommands)
            if (argv[1] == sub.name) return sub.run(argc - 2, argv + 2);
    }
    return pollwick_main(argc, argv);
}
