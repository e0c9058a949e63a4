// The session record: who is on, how, and for how long.
#include "door/session/session.h"

#include "door/orb.h"
#include "host/clock.h"

char OrbUserName[orb_field_size];
char OrbUserFirstName[orb_field_size];
char OrbDoorName[orb_field_size];
char OrbCityState[orb_field_size];
char OrbPhoneNumber[orb_field_size];
char OrbBBSName[orb_field_size];
char OrbSysopName[orb_field_size];
char OrbAlias[orb_field_size];

std::int16_t OrbAnsiColor = 1;
std::int16_t OrbSecurityLevel = 0;
std::int16_t OrbMinutesLeft = 60;
std::int16_t OrbNode = 1;
std::int16_t OrbErrorCorrecting = 0;
std::int16_t OrbNonStandardIRQ = 0;
std::int16_t OrbFOSSIL = 0;
std::int16_t OrbSerialPort = 0;
std::int32_t OrbBaudRate = 0;
std::int32_t OrbLockedBaudRate = 0;

void (*OrbDropToDOS)() = nullptr;

char doorfilepath[257];
std::int16_t statusline = 1;
std::uint16_t help = 0;
std::int16_t chat = 0;

std::uint16_t timeonh = 0, timeonm = 0, timeons = 0;

std::int32_t seconds_of_day() {
    host::LocalTime now = host::clock().now();
    return now.hour * 3600 + now.minute * 60 + now.second;
}

bool door::remote_session() {
    return OrbBaudRate != 0;
}

// Worked out anew on every call, so a sysop's change of the clock or of the
// allowance shows at once.
std::int16_t OrbTimeOn() {
    return door::time_on_at(seconds_of_day());
}

std::int16_t OrbTimeLeft() {
    return door::time_left_at(seconds_of_day());
}

std::int16_t door::time_on_at(std::int32_t now) {
    std::int32_t start = timeonh * 3600 + timeonm * 60 + timeons;
    if (now < start) now += 86400; // past midnight
    return static_cast<std::int16_t>((now - start) / 60);
}

std::int16_t door::time_left_at(std::int32_t now) {
    return static_cast<std::int16_t>(OrbMinutesLeft - time_on_at(now));
}
