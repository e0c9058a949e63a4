#include "app/booths/multivote.h"

#include <cerrno>
#include <fcntl.h>
#include <string>

#include "app/booths/io.h"
#include "app/booths/records.h"
#include "app/booths/vote_hooks.h"

namespace booths {

namespace {

// The names the single vote's rewrite uses (app/booths/rewrite.cpp): one
// work file for every booth, guarded by one lock, so the two rewrites queue.
constexpr std::string_view votes_work = "vtd.tmp";
constexpr std::string_view votes_work_lock = "vtd.lck";

constexpr std::size_t flush_size = std::size_t{1} << 18;

bool valid_picks(std::span<const int> picks) {
    for (std::size_t i = 0; i < picks.size(); ++i) {
        if (picks[i] < 1 || picks[i] > static_cast<int>(choices_max)) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (picks[j] == picks[i]) return false;
    }
    return true;
}

std::string set_text(std::string_view voter, std::span<const int> picks) {
    std::string text;
    for (const int pick : picks) {
        text += std::to_string(pick);
        text += voter;
        text += io::line_end;
    }
    return text;
}

struct Copied {
    Code code = Code::none;
    bool had_records = false;
};

// Copies the votes with the voter's records replaced by set, which stands
// where the first of them stood, or at the end when there was none.
Copied copy_with_set(const io::Fd& votes, std::string_view vtd, io::WorkFile& work,
                     std::string_view voter, std::string_view set) {
    Copied copied;
    std::string out;
    if (votes) {
        io::LineReader reader(votes, vtd);
        while (const auto line = reader.next()) {
            const auto record = io::parse_vote(*line);
            if (!record) continue;
            if (io::is_record_of(*record, voter)) {
                if (!copied.had_records) out += set;
                copied.had_records = true;
                continue;
            }
            // Byte for byte, as the single vote's rewrite keeps them.
            out += record->text;
            out += io::line_end;
            if (out.size() >= flush_size) {
                if (!work.write(out)) return {Code::write_votes, copied.had_records};
                out.clear();
            }
        }
        if (reader.failed()) return {Code::read_votes_work, copied.had_records};
    }
    if (!copied.had_records) out += set;
    if (!work.write(out)) copied.code = Code::write_votes;
    return copied;
}

enum class Pass { done, again };

// One try under the locks held by the caller of this: with no votes file
// the new one is put in place only where none has appeared meanwhile (an
// appender needs no lock but the votes file's), else the try is made again.
Pass write_once(std::string_view vtd, std::string_view voter, std::string_view set, Code& code) {
    const io::Fd votes = io::open_locked(vtd, O_RDWR);
    if (!votes && errno != ENOENT) {
        code = Code::rename_votes;
        return Pass::done;
    }
    io::Fd work_fd = io::create_work(votes_work, Code::removed_votes_work);
    if (!work_fd) {
        code = Code::rename_votes;
        return Pass::done;
    }
    io::WorkFile work(votes_work, std::move(work_fd));
    const Copied copied = copy_with_set(votes, vtd, work, voter, set);
    code = copied.code;
    if (code == Code::none) {
        io::run_rewrite_hook();
        if (!work.replace(vtd, !votes)) {
            if (!votes && !work.placed() && errno == EEXIST) return Pass::again;
            code = Code::write_votes;
        }
    }
    if (code != Code::none && !copied.had_records) code = Code::append_vote;
    return Pass::done;
}

// Under the locks: "vtd.lck", then the definition file, held until the set
// stands, so a deletion waits and the votes file never comes back for a
// booth that has gone; then the votes file.
Code write_locked(std::string_view vtd, std::string_view voter, std::string_view set) {
    const io::Fd queue = io::open_locked(votes_work_lock, O_RDWR | O_CREAT);
    if (!queue) return Code::rename_votes;
    const io::Fd booth = io::open_locked(io::definition_of_votes(vtd), O_RDWR);
    if (!booth) return Code::append_vote;
    Code code = Code::none;
    // A second pass finds the votes file an appender made and holds its lock.
    for (int pass = 0; pass < 2; ++pass)
        if (write_once(vtd, voter, set, code) == Pass::done) return code;
    return Code::append_vote;
}

} // namespace

Code write_voter_set(const Caller& caller, std::string_view vtd, std::span<const int> picks) {
    const Acting as(caller);
    if (!io::valid_votes_name(vtd) || !valid_picks(picks)) return Code::append_vote;
    if (picks.empty()) vote_hooks::withdrawing(caller, vtd); // the listing's hint, gone first
    const Code code = write_locked(vtd, caller.name, set_text(caller.name, picks));
    if (code == Code::none && !picks.empty()) vote_hooks::voted(caller, vtd); // once it lasts
    return code;
}

} // namespace booths
