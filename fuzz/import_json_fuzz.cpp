// The JSON reader behind `pollwick booths import` over any bytes: it ends,
// and what it reads is whole or refused with a reason.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/admin/json.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string problem;
    const auto value = admin::parse_json(bytes, problem);
    FUZZ_CHECK(value.has_value() == problem.empty());
    return 0;
}
