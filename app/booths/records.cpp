/*
 * Turns raw lines of the booth files into records and typed text into what the files store.
 * Parsing a vote line and deciding whose it is are separate steps: the parser splits off all
 * leading digits, and the ownership test later reconsiders that split for names that begin with a
 * digit. File names pass one shared shape check before being used as a booth's.
 */
#include "app/booths/records.h"

#include "door/orb.h"
#include "host/text.h"

namespace booths {

namespace io {

std::string stored_text(std::string_view text, std::size_t limit) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Dropped bytes don't count towards the limit, so this test comes before the length check.
        if (host::is_control(byte)) continue;
        if (out.size() == limit) break;
        out.push_back(c);
    }
    return out;
}

// The record's views point into line, so they hold only while its bytes do.
std::optional<VoteRecord> parse_vote(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size() && is_record_blank(static_cast<unsigned char>(line[start]))) ++start;
    if (start == line.size()) return std::nullopt;
    const std::string_view rest = line.substr(start);
    VoteRecord record;
    std::size_t count = 0;
    while (count < rest.size() && host::is_digit(static_cast<unsigned char>(rest[count]))) {
        // Growth stops at the ceiling, so a long digit run cannot overflow, yet every digit is
        // still counted into digits.
        if (record.vote < vote_ceiling) record.vote = record.vote * 10 + (rest[count] - '0');
        ++count;
    }
    record.digits = rest.substr(0, count);
    record.name = rest.substr(count, voter_max);
    record.text = rest.substr(0, count + record.name.size());
    return record;
}

bool is_record_of(const VoteRecord& record, std::string_view voter) {
    if (record.name == voter) return true;
    const std::string_view text = record.text;
    if (text.size() <= voter.size()) return false;
    // For voter "7up", the line "127up" parses as digits "127" and name "up"; width is 5 - 3 = 2,
    // leaving vote 12, so the record matches. "07up" leaves vote 0 and does not.
    const std::size_t width = text.size() - voter.size();
    if (width > 2 || width > record.digits.size() || !text.ends_with(voter)) return false;
    int vote = 0;
    for (const char c : text.substr(0, width)) vote = vote * 10 + (c - '0');
    return vote >= 1 && vote <= static_cast<int>(choices_max);
}

std::string stored_user() {
    return stored_text(OrbUserName, voter_max);
}

std::optional<std::vector<IndexRecord>> read_index_from(const Fd& fd, std::string_view path) {
    LineReader reader(fd, path);
    std::vector<IndexRecord> records;
    for (;;) {
        const auto subject = reader.next();
        if (!subject) break;
        std::string kept = stored_text(*subject, subject_max);
        const auto filename = reader.next();
        // A subject without a filename line after it is dropped.
        if (!filename) break;
        records.push_back({std::move(kept), std::string(filename->substr(0, filename_max))});
    }
    // The loop ends alike at the file's end and on a read error; only this tells them apart.
    if (reader.failed()) return std::nullopt;
    return records;
}

std::string index_record_text(std::string_view subject, std::string_view filename) {
    std::string text(subject);
    text += line_end;
    text += filename;
    text += line_end;
    return text;
}

namespace {

bool valid_name(std::string_view name, std::string_view extension) {
    if (!name.ends_with(extension)) return false;
    // The suffix test above keeps this subtraction from wrapping.
    const std::string_view base = name.substr(0, name.size() - extension.size());
    if (base.empty() || base.size() > 8) return false;
    for (const char c : base) {
        const auto byte = static_cast<unsigned char>(c);
        if (host::is_control(byte) || byte == '/' || byte == '.') return false;
    }
    return true;
}

} // namespace

bool valid_votes_name(std::string_view name) {
    return valid_name(name, ".vtd");
}

// Expects a name that valid_votes_name accepts: the last three bytes are replaced unchecked,
// "lunch.vtd" giving "lunch.dat".
std::string definition_of_votes(std::string_view vtd) {
    return std::string(vtd.substr(0, vtd.size() - 3)) + "dat";
}

} // namespace io

// The index's own name is no booth's: that booth's deletion would take the
// index with it, and its creation would share one file between the two.
bool valid_definition_name(std::string_view name) {
    return io::valid_name(name, ".dat") && name != "booths.dat";
}

} // namespace booths
