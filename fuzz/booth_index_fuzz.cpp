// The booth index over any file: records within their limits, names that
// pass the check stay in this directory, the records survive being written
// back, and deleting one booth keeps every other record.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <vector>

#include "app/booths/files.h"
#include "app/booths/records.h"
#include "booth_support.h"

namespace {

using booths::IndexRecord;

constexpr const char* index_file = "booths.dat";

void check_record(const IndexRecord& record) {
    FUZZ_CHECK(record.subject.size() <= booths::subject_max);
    FUZZ_CHECK(!fuzz::has_control(record.subject));
    FUZZ_CHECK(record.filename.size() <= booths::filename_max);
    FUZZ_CHECK(record.filename.find('\n') == std::string::npos);
    if (!booths::valid_definition_name(record.filename)) return;
    FUZZ_CHECK(record.filename.find('/') == std::string::npos);
    const std::string votes = booths::votes_name(record.filename);
    FUZZ_CHECK(booths::io::valid_votes_name(votes));
    FUZZ_CHECK(booths::io::definition_of_votes(votes) == record.filename);
}

// Every record as stored, those without a definition file included.
std::optional<std::vector<IndexRecord>> stored_records() {
    const booths::io::Fd fd = booths::io::open_file(index_file, O_RDONLY);
    if (!fd) return std::nullopt;
    return booths::io::read_index_from(fd, index_file);
}

void check_written_back(const std::vector<IndexRecord>& records) {
    std::string text;
    for (const IndexRecord& r : records)
        text += booths::io::index_record_text(r.subject, r.filename);
    fuzz::write_file(index_file, text);
    FUZZ_CHECK(stored_records() == records);
}

// The booth at position choice (of the valid ones) is deleted from the index as read.
void check_deletion(std::string_view bytes, const std::vector<IndexRecord>& records,
                    std::uint8_t choice) {
    std::vector<const IndexRecord*> valid;
    for (const IndexRecord& r : records)
        if (booths::valid_definition_name(r.filename)) valid.push_back(&r);
    if (valid.empty()) return;
    const std::string filename = valid[choice % valid.size()]->filename;
    std::vector<IndexRecord> kept;
    for (const IndexRecord& r : records)
        if (r.filename != filename) kept.push_back(r);

    fuzz::write_file(index_file, bytes);
    // Every booth stands, so the deletion drops no other record as left over.
    for (const IndexRecord* r : valid) fuzz::write_file(r->filename, "");
    fuzz::write_file(filename, "0\r\n1/1/1996\r\n0\r\nNight Owl\r\nWhy?\r\n");
    const bool with_votes = (choice & 0x80) != 0;
    if (with_votes) fuzz::write_file(booths::votes_name(filename), "1Night Owl\r\n");

    const booths::Deleted deleted =
        booths::delete_booth_files(booths::caller_named("Sysop", BoothDate{}), filename);
    FUZZ_CHECK(deleted.code == booths::Code::none);
    FUZZ_CHECK(deleted.had_votes == with_votes);
    FUZZ_CHECK(!booths::io::exists(filename) && !booths::io::exists(booths::votes_name(filename)));
    FUZZ_CHECK(!booths::io::exists("booths.bak") && !booths::io::exists("error.log"));
    if (kept.empty())
        FUZZ_CHECK(!booths::io::exists(index_file));
    else
        FUZZ_CHECK(booths::read_index() == kept);
}

} // namespace

// Byte 0 chooses the booth to delete (bit 7: it has votes); the rest is the index.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz::booth_directory().clear();
    const std::string_view bytes = fuzz::as_text({data + 1, size - 1});
    fuzz::write_file(index_file, bytes);
    const auto records = stored_records();
    FUZZ_CHECK(records.has_value());
    for (const IndexRecord& record : *records) check_record(record);
    check_written_back(*records);
    check_deletion(bytes, *records, data[0]);
    return 0;
}
