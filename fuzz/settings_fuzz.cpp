// The configuration's settings lines over any bytes: a file is either sound
// or refused with a message naming a line; a NUL or a lone carriage return
// anywhere before the end is always refused, and a checked value that is
// set always passed its check.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "door/orb.h"
#include "door/session/settings.h"
#include "fuzz_support.h"
#include "host/fd.h"

namespace {

int yes_or_no(const char* value) {
    return std::strcmp(value, "YES") == 0 || std::strcmp(value, "NO") == 0;
}

int anything(const char*) {
    return 1;
}

// Text mode stops at Ctrl-Z; before it, a NUL or a CR that neither another
// CR, a line feed nor the end follows is damage.
bool damaged(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\x1a'));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0') return true;
        if (bytes[i] != '\r') continue;
        std::size_t next = i;
        while (next < bytes.size() && bytes[next] == '\r') ++next;
        if (next < bytes.size() && bytes[next] != '\n') return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(fuzz::as_text({data, size}));
    door::clear_settings();
    FUZZ_CHECK(OrbDeclareSetting("WITHDRAW", yes_or_no));
    FUZZ_CHECK(OrbDeclareSetting("NOTE", anything));
    std::FILE* stream = ::fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
    if (bytes.empty() || !stream) return 0;
    host::FilePtr file(stream);
    const auto message = door::read_settings(file.get(), 7, "door.cfg");
    if (message) {
        FUZZ_CHECK(message->starts_with("\xFE ERROR: Line "));
        return 0;
    }
    FUZZ_CHECK(!damaged(bytes));
    if (const char* withdraw = OrbSetting("WITHDRAW")) FUZZ_CHECK(yes_or_no(withdraw));
    if (const char* note = OrbSetting("NOTE")) FUZZ_CHECK(std::strlen(note) < 256);
    return 0;
}
