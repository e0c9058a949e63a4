// A booth's options file over any bytes: what parses writes back to the same
// options, and never holds a day that the calendar lacks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/booths/options.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto options = booths::parse_options(bytes);
    if (!options) return 0;
    const std::string text = booths::options_text(*options);
    FUZZ_CHECK(booths::parse_options(text) == options);
    if (options->closes) FUZZ_CHECK(booths::parse_day(booths::day_text(*options->closes)));
    FUZZ_CHECK(options->picks >= 1 && options->picks <= booths::picks_max);
    return 0;
}
