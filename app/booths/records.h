#pragma once
// The booth files' records: the text a caller typed as the files keep it,
// vote records and whose they are, index records, and the names of a
// booth's files. Reading and writing them is app/booths/io.h.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/booths/io.h"
#include "app/booths/types.h"
#include "host/text.h"

namespace booths::io {

// A caller's text as the files keep it: bytes below 32 and 127 dropped,
// then cut to limit.
std::string stored_text(std::string_view text, std::size_t limit);

// What parse_vote skips before a vote number: white space but the line
// feed, and NUL, which a torn append leaves a line of.
constexpr bool is_record_blank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\0';
}
// Where a vote number stops growing.
inline constexpr std::int64_t vote_ceiling = 1'000'000'000'000;

// One record of a votes file: leading white space skipped, the digits of
// the vote number, and the rest of the line (cut to 80) as the name.
struct VoteRecord {
    std::string_view text; // digits and name, as they stand in the line
    std::string_view digits;
    std::string_view name;
    std::int64_t vote = 0; // 0 without digits; saturates on huge numbers
};
// nullopt for a blank line, which holds no record.
std::optional<VoteRecord> parse_vote(std::string_view line);

// Whether the record is the voter's: its name is the voter's, or, for a
// voter whose name begins with digits, the record reads as a vote number
// 1-20 immediately followed by the voter's name.
bool is_record_of(const VoteRecord& record, std::string_view voter);

// OrbUserName as it is stored in the files.
std::string stored_user();

// The index records, as the reader cuts them; nullopt if unreadable.
std::optional<std::vector<IndexRecord>> read_index_from(const Fd& fd, std::string_view path);
std::string index_record_text(std::string_view subject, std::string_view filename);

// read_definition and tally_votes on a file the caller has opened.
std::optional<Definition> read_definition_from(const Fd& fd, std::string_view path);
Tally tally_from(const Fd& fd, std::string_view path);

bool valid_votes_name(std::string_view name);
std::string definition_of_votes(std::string_view vtd);

} // namespace booths::io
