/*
 * Paints the cell memory and the cursor on the sysop's console and reads its keys, noting the time
 * of each paint so that UIShowSoon can skip those that would follow within 40 ms.
 */
#include "screen/sysop_console.h"

#include <optional>

#include "host/clock.h"
#include "host/console.h"
#include "screen/teletype.h"
#include "screen/video.h"

namespace {

constexpr host::Millis show_interval{40};

std::optional<host::Millis> last_shown;

} // namespace

void UIShow() {
    // Taken before painting, so the 40 ms run from the start of a paint.
    last_shown = host::clock().since_start();
    host::console().present(screen::video_memory(), screen::cursor());
}

bool screen::show_due() {
    const host::Millis now = host::clock().since_start();
    // A clock that went back (another clock installed) counts as due.
    return !last_shown || now < *last_shown || now - *last_shown >= show_interval;
}

void screen::forget_shown() {
    last_shown.reset();
}

void UIShowSoon() {
    if (screen::show_due()) UIShow();
}

int UIKeyPressed() {
    return host::console().key_ready() ? 1 : 0;
}

int UIGetKey() {
    UIShow();
    return host::console().read_key();
}
