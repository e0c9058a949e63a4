// A caller's record of booths voted on over any bytes: what parses holds its
// booths in order, once each, and written whole reads back the same; a
// record without a tail is written back byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/booths/voter_record.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::as_text({data, size});
    const auto entries = voter_record::parse(bytes, "Night Owl");
    if (!entries || bytes.empty()) return 0;
    const std::string whole = voter_record::text_of("Night Owl", *entries);
    FUZZ_CHECK(voter_record::parse(whole, "Night Owl") == entries);
    const std::size_t end = bytes.find("\r\nEND ");
    if (end != std::string_view::npos && bytes.find("\r\n", end + 2) + 2 == bytes.size())
        FUZZ_CHECK(whole == bytes);
    for (std::size_t k = 1; k < entries->size(); ++k)
        FUZZ_CHECK((*entries)[k - 1].id < (*entries)[k].id);
    FUZZ_CHECK(!voter_record::parse(bytes, "Night owl"));
    return 0;
}
