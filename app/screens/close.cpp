// Closing a booth: its author or the sysop ends the voting; the booth keeps
// its votes and results and stays listed, marked as closed.
#include "app/screens/booth_screen.h"
#include "app/screens/booths.h"
#include "door/orb.h"

std::int16_t close_booth() {
    std::optional<booths::Definition> booth = booths::read_definition(data_filename);
    if (!booth) {
        booth_screen::report(booths::Code::read_definition_close, data_filename);
        return 0;
    }
    const booth_screen::Access access = booth_screen::access_to(data_filename, *booth);
    if (!access.author && !access.sysop) {
        booth_screen::refuse("\n\nYou are not the author of this booth.");
        return 0;
    }
    if (access.closed) {
        booth_screen::refuse("\n\nThis booth is already closed.");
        return 0;
    }
    booth_screen::say(palette::light_blue,
                      "\n\nClose this booth?  It will take no more votes. (Y/N) ");
    if (!booth_screen::read_yes_no()) return 0;
    booths::BoothOptions options = access.options;
    options.closed = true;
    const booths::Code code = booths::write_options(session_caller(), data_filename, options);
    if (code != booths::Code::none) {
        booth_screen::report(code, booths::options_name(data_filename));
        return 0;
    }
    booth_screen::say(palette::light_blue, "\n\nThe booth is closed.");
    return 1;
}
