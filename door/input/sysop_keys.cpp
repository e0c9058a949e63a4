// The sysop's function keys at the local keyboard. They act at once and
// never reach the application; every other key is handed back.
#include "door/input/sysop_keys.h"

#include <array>
#include <cstdint>

#include "door/console/chat.h"
#include "door/console/shell.h"
#include "door/orb.h"
#include "door/output/status_line.h"
#include "door/session/session_log.h"
#include "door/session/wait.h"
#include "host/keys.h"
#include "screen/sysop_console.h"

namespace {

void take_five_minutes() {
    OrbMinutesLeft = static_cast<std::int16_t>(OrbMinutesLeft - 5);
    DrawStatusLine();
}

void give_five_minutes() {
    OrbMinutesLeft = static_cast<std::int16_t>(OrbMinutesLeft + 5);
    DrawStatusLine();
}

void quit_door() {
    door::end_program(0, door::end_reason::sysop_ended);
}

void start_chat() {
    if (chat == 0) ChatMode();
}

void toggle_help() {
    help = help == 0 ? 1 : 0;
    DrawStatusLine();
}

struct SysopAction {
    int key;
    void (*run)();
};

using host::key::function_key;
constexpr std::array<SysopAction, 6> actions{{
    {host::key::alt_letter('d'), DropToDOS},
    {function_key(6), take_five_minutes},
    {function_key(7), give_five_minutes},
    {function_key(9), quit_door},
    {function_key(10), start_chat},
    {host::key::home, toggle_help},
}};

} // namespace

int SysopKey() {
    int key = UIGetKey();
    for (const SysopAction& action : actions) {
        if (action.key == key) {
            action.run();
            return 0;
        }
    }
    return key;
}
