#include "app/booths/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "app/booths/change_in_place.h"
#include "app/booths/records.h"
#include "app/booths/vote_hooks.h"
#include "app/booths/vote_scan.h"
#include "door/orb.h"
#include "host/text.h"

namespace booths {

namespace {

constexpr std::string_view index_file = "booths.dat";
// A new booth's definition file while it is written, under the index lock.
constexpr std::string_view booth_work = "booth.tmp";
constexpr std::size_t header_lines = 5; // the lines of a definition file before its choices

constexpr bool is_alnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Number lines of a definition file: leading blanks, an optional sign, the
// digits up to the first other byte; 0 without digits.
int line_number(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const bool negative = at < line.size() && line[at] == '-';
    if (at < line.size() && (line[at] == '-' || line[at] == '+')) ++at;
    long value = 0;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
        if (value < 100'000'000) value = value * 10 + (line[at] - '0');
    }
    return static_cast<int>(negative ? -value : value);
}

void add_line(std::string& text, std::string_view line) {
    text += line;
    text += io::line_end;
}

std::string definition_text(const Caller& caller, const NewBooth& booth) {
    std::vector<std::string> answers;
    for (const std::string_view answer : booth.answers) {
        std::string kept = io::stored_text(answer, answer_max);
        if (!kept.empty() && answers.size() < choices_max) answers.push_back(std::move(kept));
    }
    const bool add_answer = booth.add_answer && answers.size() < choices_max;
    char fdate[32];
    std::snprintf(fdate, sizeof fdate, "%d/%d/%d", caller.date.month, caller.date.day,
                  caller.date.year);

    std::string text;
    add_line(text, add_answer ? "1" : "0");
    add_line(text, fdate);
    add_line(text, booth.anonymous ? "1" : "0");
    add_line(text, io::stored_text(caller.name, author_max));
    add_line(text, io::stored_text(booth.question, question_max));
    for (const std::string& answer : answers) add_line(text, answer);
    return text;
}

} // namespace

Caller caller_named(std::string_view name, BoothDate date, bool (*gone)()) {
    return {io::stored_text(name, voter_max), date, gone};
}

std::string companion_name(std::string_view definition, std::string_view extension) {
    const std::size_t dot = definition.substr(0, 9).find('.');
    if (dot == std::string_view::npos) return {};
    return std::string(definition.substr(0, dot + 1)) + std::string(extension);
}

std::string votes_name(std::string_view definition) {
    return companion_name(definition, companion_extensions[0]);
}

std::string definition_base(std::string_view subject) {
    std::string base;
    for (const char c : subject.substr(0, 8)) {
        const auto byte = static_cast<unsigned char>(c);
        base.push_back(byte == ' ' ? 'b' : is_alnum(byte) ? c : 'a');
    }
    return base;
}

struct IndexCursor::State {
    io::Fd fd;
    std::optional<io::LineReader> reader;
};

IndexCursor::IndexCursor() : state_(std::make_unique<State>()) {
    state_->fd = io::open_file(index_file, O_RDONLY);
    if (state_->fd) state_->reader.emplace(state_->fd, index_file);
}
IndexCursor::~IndexCursor() = default;

bool IndexCursor::opened() const {
    return state_->reader.has_value();
}

bool IndexCursor::failed() const {
    return !state_->reader || state_->reader->failed();
}

// The rules of io::read_index_from, one record at a time.
std::optional<IndexRecord> IndexCursor::next() {
    if (!state_->reader) return std::nullopt;
    const auto subject = state_->reader->next();
    if (!subject) return std::nullopt;
    std::string kept = io::stored_text(*subject, subject_max);
    const auto filename = state_->reader->next();
    if (!filename) return std::nullopt;
    return IndexRecord{std::move(kept), std::string(filename->substr(0, filename_max))};
}

// A name that is no plain definition file is never looked up.
bool booth_stands(const IndexRecord& record) {
    return !valid_definition_name(record.filename) || io::exists(record.filename);
}

std::optional<std::vector<IndexRecord>> read_index() {
    const io::Fd fd = io::open_shared(index_file);
    if (!fd) return std::nullopt;
    auto records = io::read_index_from(fd, index_file);
    if (records) std::erase_if(*records, [](const IndexRecord& r) { return !booth_stands(r); });
    return records;
}

namespace {

Code append_record(const io::Fd& index, std::string_view subject, std::string_view filename) {
    const std::string text = io::index_record_text(io::stored_text(subject, subject_max), filename);
    return io::append(index, index_file, text, io::index_records) ? Code::none : Code::append_index;
}

// Taken by another booth: an existing companion (left by a failed deletion)
// or a record (a ghost), which must not come back to life as the new booth.
bool name_taken(std::string_view name, std::span<const IndexRecord> listed) {
    for (const std::string_view extension : companion_extensions) {
        if (io::exists(companion_name(name, extension))) return true;
    }
    for (const IndexRecord& record : listed) {
        if (record.filename == name) return true;
    }
    return false;
}

} // namespace

Code append_index_record(std::string_view subject, std::string_view filename) {
    if (!valid_definition_name(filename)) return Code::append_index;
    const io::Fd fd = io::open_locked(index_file, O_RDWR | O_APPEND | O_CREAT);
    if (!fd) return Code::append_index;
    return append_record(fd, subject, filename);
}

Created create_definition(const Caller& caller, const NewBooth& booth,
                          std::span<const IndexRecord> listed) {
    const Acting as(caller);
    const std::string base = definition_base(io::stored_text(booth.subject, subject_max));
    const std::string text = definition_text(caller, booth);
    std::string name;
    for (std::size_t length = base.size(); length >= 1; --length) {
        name = base.substr(0, length) + ".dat";
        if (!valid_definition_name(name) || name_taken(name, listed)) continue;
        const io::Fd fd = io::open_file(name, O_WRONLY | O_CREAT | O_EXCL);
        if (!fd && errno == EEXIST) continue;
        // Flushed before any record can point to it: a booth that is listed
        // is a whole booth, power cut or not.
        if (fd && io::write_all(fd, name, text) && io::sync(fd, name)) return {Code::none, name};
        if (fd) io::remove_file(name);
        break;
    }
    return {Code::create_definition, name};
}

namespace {

// The first name by the naming rule that nothing holds; its second is false
// (and the name the last one tried) when every base is taken.
std::pair<std::string, bool> free_name(std::string_view subject,
                                       std::span<const IndexRecord> listed) {
    const std::string base = definition_base(io::stored_text(subject, subject_max));
    std::string name;
    for (std::size_t length = base.size(); length >= 1; --length) {
        name = base.substr(0, length) + ".dat";
        if (valid_definition_name(name) && !io::exists(name) && !name_taken(name, listed))
            return {name, true};
    }
    return {name, false};
}

} // namespace

namespace {

// A new booth's options file, written whole, synced and renamed into place
// before the booth can be listed, so no booth ever stands without the
// options its author chose. The name is free (no companion of it stands),
// so its work file is too. False, and nothing left, when it cannot be.
bool place_options(std::string_view definition, std::string_view text) {
    const std::string options = companion_name(definition, companion_extensions[1]);
    const std::string work = companion_name(definition, companion_extensions[2]);
    const io::Fd fd = io::open_file(work, O_WRONLY | O_CREAT | O_EXCL);
    if (!fd) return false;
    if (io::write_all(fd, work, text) && io::sync(fd, work) &&
        io::rename_over(work, options, true) && io::sync_directory())
        return true;
    io::remove_file(work);
    io::remove_file(options);
    return false;
}

Created create_listed(const Caller& caller, const io::Fd& index, const NewBooth& booth) {
    const auto listed = index ? io::read_index_from(index, index_file) : std::nullopt;
    if (!listed) return {Code::append_index, {}};
    const auto [name, found] = free_name(booth.subject, *listed);
    Created created{Code::create_definition, name};
    if (!found) return created;
    io::Fd fd = io::create_work(booth_work, Code::removed_booth_work);
    if (!fd) return created;
    io::WorkFile work(booth_work, std::move(fd));
    if (!work.write(definition_text(caller, booth))) return created;
    if (!booth.options.empty() && !place_options(name, booth.options))
        return {Code::write_options, name};
    if (append_record(index, booth.subject, name) != Code::none)
        created.code = Code::append_index;
    else if ((!booth.before_standing || booth.before_standing(name)) && work.replace(name, true))
        created.code = Code::none;
    // A booth that never got its definition file leaves no options file.
    if (!work.placed() && !booth.options.empty())
        io::remove_file(companion_name(name, companion_extensions[1]));
    return created;
}

} // namespace

// The record is appended before the definition file is renamed into place:
// until then it is a record no reader shows, and a node that dies in
// between leaves only that, which the next deletion drops, or the work
// file, which the next creation removes. No unlisted definition file is
// ever left.
Created create_booth_files(const Caller& caller, const NewBooth& booth) {
    const Acting as(caller);
    const io::Fd index = io::open_locked(index_file, O_RDWR | O_APPEND | O_CREAT);
    const Created created = create_listed(caller, index, booth);
    // A failed first creation takes back the empty index it made: the
    // listing must still say that no booth exists.
    struct stat info {};
    if (created.code != Code::none && index && ::fstat(index.get(), &info) == 0 &&
        info.st_size == 0)
        io::remove_file(index_file);
    return created;
}

std::optional<Definition> read_definition(std::string_view filename) {
    if (!valid_definition_name(filename)) return std::nullopt;
    const io::Fd fd = io::open_file(filename, O_RDONLY);
    if (!fd) return std::nullopt;
    return io::read_definition_from(fd, filename);
}

std::optional<Definition> io::read_definition_from(const Fd& fd, std::string_view path) {
    io::LineReader reader(fd, path);
    const auto text = [&reader](std::size_t limit) {
        const auto line = reader.next();
        return line ? io::stored_text(*line, limit) : std::string();
    };
    const auto number = [&reader] {
        const auto line = reader.next();
        return line ? line_number(*line) : 0;
    };
    Definition booth;
    booth.add_answer = number();
    booth.fdate = text(fdate_max);
    booth.anonymous = number();
    booth.author = text(author_max);
    booth.question = text(author_max);
    while (booth.answers.size() < choices_max) {
        const auto line = reader.next();
        if (!line) break;
        booth.answers.push_back(io::stored_text(*line, answer_max));
    }
    if (reader.failed()) return std::nullopt;
    return booth;
}

Code append_choice(const Caller& caller, std::string_view filename, std::string_view text,
                   int* number) {
    const Acting as(caller);
    if (!valid_definition_name(filename)) return Code::append_choice;
    // Without O_CREAT: a booth deleted meanwhile is not brought back as a
    // definition file of one line.
    const io::Fd fd = io::open_locked(filename, O_RDWR | O_APPEND);
    if (!fd) return Code::append_choice;
    // Counted under the lock: another node may have added a choice since this
    // caller's screen was drawn.
    std::size_t lines = 0;
    io::LineReader reader(fd, filename);
    while (reader.next()) ++lines;
    if (reader.failed() || lines < header_lines || lines - header_lines >= choices_max) {
        return Code::append_choice;
    }
    std::string line = io::stored_text(text, answer_max);
    line += io::line_end;
    if (!io::append(fd, filename, line)) return Code::append_choice;
    if (number != nullptr) *number = static_cast<int>(lines - header_lines + 1);
    return Code::none;
}

namespace {

// A vote's record written under the booth's lock, to be synced after it.
struct Appended {
    io::Fd to_sync;           // the same file, opened while the lock was held
    std::uint64_t end = 0;    // the file's length after the record
    std::string line;         // the record with its line end
    bool first_bytes = false; // the file was empty: its name must reach the disk too
};

// The record taken back after its sync failed, when it is still the file's
// last bytes; behind another node's record it stays, as that node's sync
// may already have carried it to the disk.
void take_back(std::string_view vtd, const Appended& appended) {
    const io::Fd fd = io::open_locked(vtd, O_RDWR);
    struct stat now {};
    struct stat was {};
    if (!fd || ::fstat(fd.get(), &now) != 0 || ::fstat(appended.to_sync.get(), &was) != 0 ||
        now.st_ino != was.st_ino || now.st_dev != was.st_dev ||
        static_cast<std::uint64_t>(now.st_size) != appended.end)
        return;
    const std::uint64_t start = appended.end - appended.line.size();
    std::string tail(appended.line.size(), '\0');
    if (::pread(fd.get(), tail.data(), tail.size(), static_cast<off_t>(start)) ==
            static_cast<ssize_t>(tail.size()) &&
        tail == appended.line)
        io::cut_to(fd, static_cast<off_t>(start));
}

} // namespace

// The sync comes after the booth's lock is let go, so nodes voting in one
// booth share the disk's flushes instead of queueing for one each; the
// caller is told only once it is done.
Code append_vote(const Caller& caller, std::string_view vtd, int ansnum, const VotesScan& scan) {
    const Acting as(caller);
    if (!io::valid_votes_name(vtd) || ansnum < 1 || ansnum > static_cast<int>(choices_max)) {
        return Code::append_vote;
    }
    VotesScan seen = scan;
    if (seen.vtd != vtd || seen.voter != caller.name) seen = VotesScan{};
    seen.vtd = vtd;
    seen.voter = caller.name;
    Appended appended;
    {
        const io::Fd fd = io::open_locked(vtd, O_RDWR | O_APPEND | O_CREAT);
        if (!fd) return Code::append_vote;
        if (!io::exists(io::definition_of_votes(vtd))) {
            // The booth was deleted meanwhile; its votes file must not come back.
            io::remove_file(vtd);
            return Code::append_vote;
        }
        // Only what was appended since the scan can hold a record of the
        // caller now: the caller voting on another node as well.
        if (!place::rescan_under_lock(fd, seen)) return Code::append_vote;
        if (seen.records == 0) {
            appended.line = std::to_string(ansnum) + caller.name;
            appended.line += io::line_end;
            struct stat before {};
            struct stat after {};
            appended.to_sync = io::open_file(vtd, O_RDWR);
            if (!appended.to_sync || ::fstat(fd.get(), &before) != 0) return Code::append_vote;
            if (!io::append(fd, vtd, appended.line, io::Appending{1, false, true}) ||
                ::fstat(fd.get(), &after) != 0)
                return Code::append_vote;
            appended.end = static_cast<std::uint64_t>(after.st_size);
            appended.first_bytes = before.st_size == 0;
        }
    }
    if (!appended.to_sync) {
        // The change takes the locks in their order, so this one is let go first.
        return change_vote_file(caller, vtd, ansnum, seen);
    }
    if (io::sync_data(appended.to_sync, vtd) && (!appended.first_bytes || io::sync_directory())) {
        vote_hooks::voted(caller, vtd); // the listing's hint, once the vote lasts
        return Code::none;
    }
    take_back(vtd, appended);
    return Code::append_vote;
}

// The whole file is read once; the append or the change that follows takes
// what the scan saw and checks it under the booth's lock (app/booths/vote_scan.h).
// A short scan holds the read lock while it reads: a node coming back for
// its next vote then waits in turn behind the writers already waiting
// instead of cutting in ahead of them. A long one lets it go first, since
// readers that overlap would keep the writers waiting for as long.
constexpr std::uint64_t long_scan = std::uint64_t{1} << 20;

VotesScan has_voted(const Caller& caller, std::string_view vtd) {
    const Acting as(caller);
    VotesScan scan;
    scan.vtd = vtd;
    scan.voter = caller.name;
    if (!io::valid_votes_name(vtd)) return scan;
    const io::Fd fd = io::open_shared(vtd);
    if (!fd) {
        scan.voted = errno == ENOENT ? Voted::no : Voted::unreadable;
        return scan;
    }
    if (place::resume(fd, scan)) {
        vote_hooks::scanned(caller, vtd, scan.voted); // the listing's hint mended
        return scan;
    }
    place::FileId id;
    const bool known = place::identify(fd, id);
    if (!known || id.size > long_scan) io::let_go(fd);
    scan.device = id.device;
    scan.inode = id.inode;
    scan.born = id.born;
    const bool read = place::scan_votes(fd, vtd, 0, scan, false);
    scan.whole = read && known;
    scan.voted = scan.records != 0 ? Voted::yes : read ? Voted::no : Voted::unreadable;
    vote_hooks::scanned(caller, vtd, scan.voted); // the listing's hint mended
    place::remember(scan);
    return scan;
}

// Read without holding the lock, as has_voted: a large booth's tally would
// keep its writers waiting. A vote still being appended may be counted.
Tally tally_votes(std::string_view vtd) {
    if (!io::valid_votes_name(vtd)) return {};
    const io::Fd fd = io::open_settled(vtd);
    if (!fd) return {};
    return io::tally_from(fd, vtd);
}

namespace {

// The tally's one pass: lines are split with memchr and never copied, and
// each line's vote number is read where the line starts. It counts what
// parse_vote finds behind the line reader: a record is a line with a byte
// other than a blank among its first line_cap, its number the digits there.
class TallyScan {
  public:
    explicit TallyScan(Tally& tally) : tally_(tally) {}
    void feed(std::string_view block);
    // A last line without its end that ends in a NUL is a torn append, which
    // the line reader skips too.
    void end_of_file() {
        if (column_ > 0 && !torn_) end_line();
    }

  private:
    enum class Phase { blanks, digits, rest };
    const char* finish_carried_line(const char* at, const char* end);
    const char* whole_lines(const char* at, const char* end);
    void whole_line(const char* at, const char* line_end);
    void count(bool record, std::int64_t vote);
    void first_bytes(unsigned char c);
    void end_line();

    Tally& tally_;
    // The state of a line that runs on past the end of a block.
    Phase phase_ = Phase::blanks;
    std::size_t column_ = 0;
    std::int64_t vote_ = 0;
    bool record_ = false;
    bool torn_ = false;
};

void TallyScan::feed(std::string_view block) {
    const char* at = block.data();
    const char* const end = at + block.size();
    torn_ = !block.empty() && block.back() == '\0';
    if (column_ > 0) at = finish_carried_line(at, end);
    at = whole_lines(at, end);
    // The start of a line that the next block finishes.
    for (; at < end && phase_ != Phase::rest; ++at) first_bytes(static_cast<unsigned char>(*at));
}

// Byte by byte up to the line end, as the line began in an earlier block.
const char* TallyScan::finish_carried_line(const char* at, const char* end) {
    const auto* line_end = static_cast<const char*>(std::memchr(at, '\n', end - at));
    const char* const stop = line_end == nullptr ? end : line_end;
    for (; at < stop && phase_ != Phase::rest; ++at) first_bytes(static_cast<unsigned char>(*at));
    if (line_end == nullptr) return end;
    end_line();
    return line_end + 1;
}

// Every line that starts at or after `at` and ends inside the block.
const char* TallyScan::whole_lines(const char* at, const char* end) {
    return place::for_each_line(at, end,
                                [this](const char* s, const char* e) { whole_line(s, e); });
}

// The same rule as first_bytes and end_line, for a line held whole.
void TallyScan::whole_line(const char* at, const char* line_end) {
    const char* const stop =
        at + std::min(static_cast<std::size_t>(line_end - at), io::LineReader::line_cap);
    while (at < stop && io::is_record_blank(static_cast<unsigned char>(*at))) ++at;
    if (at == stop) return;
    std::int64_t vote = 0;
    for (; at < stop && host::is_digit(static_cast<unsigned char>(*at)); ++at)
        if (vote < io::vote_ceiling) vote = vote * 10 + (*at - '0');
    count(true, vote);
}

void TallyScan::count(bool record, std::int64_t vote) {
    if (record) {
        ++tally_.total;
        if (vote >= 1 && vote <= static_cast<std::int64_t>(choices_max))
            ++tally_.counts[static_cast<std::size_t>(vote - 1)];
    }
}

// Blanks, then digits, within the reader's cap; past it nothing counts.
void TallyScan::first_bytes(unsigned char c) {
    if (column_++ >= io::LineReader::line_cap) {
        phase_ = Phase::rest;
    } else if (phase_ == Phase::blanks && io::is_record_blank(c)) {
    } else if (host::is_digit(c)) {
        record_ = true;
        phase_ = Phase::digits;
        if (vote_ < io::vote_ceiling) vote_ = vote_ * 10 + (c - '0');
    } else {
        record_ = true;
        phase_ = Phase::rest;
    }
}

void TallyScan::end_line() {
    count(record_, vote_);
    phase_ = Phase::blanks;
    column_ = 0;
    vote_ = 0;
    record_ = false;
}

} // namespace

Tally io::tally_from(const Fd& fd, std::string_view path) {
    Tally tally;
    tally.found = true;
    TallyScan scan(tally);
    io::BlockReader reader(fd, path);
    for (std::string_view block; !(block = reader.next()).empty();) scan.feed(block);
    if (!reader.failed()) scan.end_of_file();
    return tally;
}

int percentage(std::int64_t votes, std::int64_t total) {
    if (total <= 0) return 0;
    return static_cast<int>((200 * votes + total) / (2 * total));
}

} // namespace booths
