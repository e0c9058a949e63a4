// A votes file over any bytes, counted for a booth whose callers pick
// several choices: the one pass gives what a plain model of the rule gives,
// and no caller counts for more than the picks nor a choice more than once.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "app/booths/ballots.h"
#include "booth_support.h"

namespace {

constexpr const char* votes_file = "fuzz.vtd";

struct Model {
    std::int64_t records = 0, other = 0;
    std::array<std::int64_t, booths::choices_max> counts{};
    std::map<std::string, std::set<std::int64_t>, std::less<>> picked;
};

// The line rule, and a torn append (a last line without its end that ends
// in a NUL) read as no line.
std::vector<std::string_view> lines_of(std::string_view bytes) {
    std::vector<std::string_view> lines = fuzz::model_lines(bytes);
    const std::size_t end = bytes.rfind('\n');
    const std::string_view tail = bytes.substr(end == std::string_view::npos ? 0 : end + 1);
    if (!tail.empty() && tail.back() == '\0') lines.pop_back();
    return lines;
}

Model model_of(std::string_view bytes, int picks, std::size_t choices) {
    Model model;
    for (const std::string_view line : lines_of(bytes)) {
        const auto record = booths::io::parse_vote(line);
        if (!record) continue;
        ++model.records;
        std::set<std::int64_t>& set = model.picked[std::string(record->name)];
        const bool counts =
            record->vote >= 1 && record->vote <= static_cast<std::int64_t>(choices) &&
            set.size() < static_cast<std::size_t>(picks) && !set.contains(record->vote);
        if (!counts) {
            ++model.other;
            continue;
        }
        set.insert(record->vote);
        ++model.counts[static_cast<std::size_t>(record->vote - 1)];
    }
    return model;
}

} // namespace

// The picks (1-20), the booth's choices (0-20), then the votes file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::booth_directory().clear();
    FuzzedDataProvider provider(data, size);
    const int picks = provider.ConsumeIntegralInRange(1, 20);
    const auto choices = provider.ConsumeIntegralInRange<std::size_t>(0, booths::choices_max);
    const std::string bytes = provider.ConsumeRemainingBytesAsString();
    fuzz::write_file(votes_file, bytes);

    const booths::Ballots ballots = booths::count_ballots(votes_file, picks, choices);
    const Model model = model_of(bytes, picks, choices);
    FUZZ_CHECK(ballots.found && ballots.whole);
    FUZZ_CHECK(ballots.records == model.records && ballots.other == model.other);
    FUZZ_CHECK(ballots.voters == static_cast<std::int64_t>(model.picked.size()));
    FUZZ_CHECK(ballots.counts == model.counts);
    std::int64_t counted = 0;
    for (const std::int64_t count : ballots.counts) {
        FUZZ_CHECK(count <= ballots.voters);
        counted += count;
    }
    FUZZ_CHECK(counted + ballots.other == ballots.records);
    FUZZ_CHECK(counted <= ballots.voters * picks);
    return 0;
}
