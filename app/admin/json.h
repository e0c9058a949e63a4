#pragma once
// A small JSON reader (RFC 8259) for the files `pollwick booths import`
// takes: strings come back as code page 437, a character it lacks as "?".
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace admin {

struct Json {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    std::int64_t number = 0; // whole numbers only; a fraction is cut
    std::string text;        // code page 437
    std::vector<Json> items;
    std::map<std::string, Json, std::less<>> members; // a repeated name: the last

    // The member's value, or a null one when absent or this is no object.
    const Json& operator[](std::string_view name) const;
    bool is(Kind k) const { return kind == k; }
};

// nullopt with problem set ("line 3: ...") when text is not one JSON value.
std::optional<Json> parse_json(std::string_view text, std::string& problem);

} // namespace admin
