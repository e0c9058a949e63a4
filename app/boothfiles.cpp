/*
 * Answers each file operation with a fixed result and opens no file: names come back as invalid or
 * empty, reads as nullopt or zeroed results, and changes as the code of a failed step. A caller
 * therefore takes its failure path, with one error text and colour for all codes. Only percentage
 * computes anything from its arguments.
 */
#include "app/boothfiles.h"

namespace booths {

bool valid_definition_name(std::string_view) { return false; }
std::string votes_name(std::string_view) { return {}; }
std::string definition_base(std::string_view) { return {}; }
std::optional<std::vector<IndexRecord>> read_index() { return std::nullopt; }
Code append_index_record(std::string_view, std::string_view) { return Code::append_index; }
Created create_definition(const NewBooth&) { return {Code::create_definition, {}}; }
std::optional<Definition> read_definition(std::string_view) { return std::nullopt; }
Code append_choice(std::string_view, std::string_view) { return Code::append_choice; }
Code append_vote(std::string_view, int) { return Code::append_vote; }
bool has_voted(std::string_view) { return false; }
Tally tally_votes(std::string_view) { return {}; }
// Rounds half up in whole numbers: 1 vote of 8 is (200 + 8) / 16 = 13. A total of zero gives 0
// instead of a division by zero.
int percentage(std::int64_t votes, std::int64_t total) {
    return total > 0 ? static_cast<int>((200 * votes + total) / (2 * total)) : 0;
}
Code change_vote_file(std::string_view, int) { return Code::rename_votes; }
Deleted delete_booth_files(std::string_view) { return {Code::remove_definition, true}; }
void log_error(Code, std::string_view) {}
const char* screen_text(Code) { return "\n\nError.  See ERROR.LOG"; }
int screen_colour(Code) { return 9; }

namespace testing {
void fail(Op, std::string_view) {}
void clear_faults() {}
void set_rewrite_hook(void (*)()) {}
} // namespace testing

} // namespace booths
