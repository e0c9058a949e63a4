// A booth definition file over any bytes: every field within its limit and
// free of control characters, at most twenty choices, each line where the
// line rule puts it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/booths/files.h"
#include "booth_support.h"

namespace {

void check_text(const std::string& text, std::size_t limit) {
    FUZZ_CHECK(text.size() <= limit);
    FUZZ_CHECK(!fuzz::has_control(text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::booth_directory().clear();
    const std::string_view bytes = fuzz::as_text({data, size});
    fuzz::write_file("fuzz.dat", bytes);
    const auto booth = booths::read_definition("fuzz.dat");
    FUZZ_CHECK(booth.has_value());
    check_text(booth->fdate, booths::fdate_max);
    check_text(booth->author, booths::author_max);
    check_text(booth->question, booths::author_max);
    const auto lines = fuzz::model_lines(bytes);
    const std::size_t choices = lines.size() > 5 ? lines.size() - 5 : 0;
    FUZZ_CHECK(booth->answers.size() == std::min(choices, booths::choices_max));
    for (std::size_t i = 0; i < booth->answers.size(); ++i) {
        check_text(booth->answers[i], booths::answer_max);
        FUZZ_CHECK(booth->answers[i] == booths::io::stored_text(lines[5 + i], booths::answer_max));
    }
    if (lines.size() > 3)
        FUZZ_CHECK(booth->author == booths::io::stored_text(lines[3], booths::author_max));
    return 0;
}
