// The current booth selection and the session's date, shared by every booth
// operation.
#include <cstdio>
#include <string>

#include "app/booth_screen.h"
#include "app/booths.h"

char data_filename[14];
char vtd_file[14];
BoothDate date;

namespace booth_screen {

void select_booth(std::string_view filename) {
    std::snprintf(data_filename, sizeof data_filename, "%.*s", static_cast<int>(filename.size()),
                  filename.data());
    std::string votes = booths::votes_name(data_filename);
    std::snprintf(vtd_file, sizeof vtd_file, "%s", votes.c_str());
}

void clear_selection() {
    data_filename[0] = '\0';
    vtd_file[0] = '\0';
}

} // namespace booth_screen
