#include "app/booths/voter_record.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "app/booths/io.h"
#include "app/booths/records.h"
#include "app/booths/vote_hooks.h"

namespace voter_record {

namespace io = booths::io;

namespace {

bool on = false;

constexpr std::string_view directory = "voted";
constexpr std::string_view magic = "POLLWICK VOTED 1";
constexpr std::string_view eol = "\r\n";
// A record past this is taken for damage; a caller who voted on 100,000
// booths needs about 5 MB.
constexpr std::size_t record_cap = 16u << 20;
// Mends collected from voted_yet's scans before they are written: a walk
// through many booths rewrites the record once per so many.
constexpr std::size_t mends_per_write = 256;
constexpr std::uint64_t change_time = std::uint64_t{1} << 63;

std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = 14695981039346656037ull) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// The record's check over its entry lines, eight bytes at a step: the
// listing's first read of a large record pays for it.
std::uint64_t check_of(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull ^ bytes.size();
    const auto mix = [&hash](std::uint64_t word) {
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 29;
    };
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        mix(word);
    }
    std::uint64_t last = 0;
    if (at < bytes.size()) std::memcpy(&last, bytes.data() + at, bytes.size() - at);
    mix(last);
    return hash;
}

void put_hex(std::string& out, std::uint64_t value) {
    constexpr char digits[] = "0123456789abcdef";
    for (int shift = 60; shift >= 0; shift -= 4) out += digits[(value >> shift) & 0xF];
}

std::optional<std::uint64_t> hex_of(std::string_view text) {
    if (text.size() != 16) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return value;
}

std::optional<Entry> entry_of(std::string_view line) {
    if (line.size() < 34 || line[16] != ' ' || line[33] != ' ') return std::nullopt;
    const auto inode = hex_of(line.substr(0, 16));
    const auto stamp = hex_of(line.substr(17, 16));
    const std::string_view name = line.substr(34);
    if (!inode || !stamp || !booths::valid_definition_name(name)) return std::nullopt;
    return Entry{{*inode, *stamp}, std::string(name)};
}

// What tells one version of a record file from the next.
struct Signature {
    std::uint64_t inode = 0, size = 0, modified = 0, changed = 0;
    bool operator==(const Signature&) const = default;
};
Signature signature_of(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_ino), static_cast<std::uint64_t>(info.st_size),
            static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1'000'000'000u +
                static_cast<std::uint64_t>(info.st_mtim.tv_nsec),
            static_cast<std::uint64_t>(info.st_ctim.tv_sec) * 1'000'000'000u +
                static_cast<std::uint64_t>(info.st_ctim.tv_nsec)};
}

struct Mend {
    Entry entry;
    bool voted = false;
};

// A record as read: its booths (the base with its tail applied), where its
// last whole line ends, and how many tail lines it has. Not whole: no base
// could be read (none, empty or damaged), so the next write writes it anew.
struct Read {
    std::vector<Entry> entries;
    std::uint64_t end = 0;
    std::size_t tail = 0;
    bool whole = false;
};

// One booth added ("+") or taken out ("-") after the base, with a check of
// its own, so a torn last line is told and passed over.
std::string tail_line(const Mend& mend) {
    std::string line(1, mend.voted ? '+' : '-');
    put_hex(line, mend.entry.id.inode);
    line += ' ';
    put_hex(line, mend.entry.id.stamp);
    line += ' ';
    line += mend.entry.definition;
    const std::uint64_t check = check_of(line);
    line += ' ';
    put_hex(line, check);
    line += eol;
    return line;
}

std::optional<Mend> mend_of(std::string_view line) {
    if (line.size() < 1 + 34 + 17 || (line[0] != '+' && line[0] != '-')) return std::nullopt;
    const std::string_view body = line.substr(0, line.size() - 17);
    const auto check = hex_of(line.substr(line.size() - 16));
    if (line[line.size() - 17] != ' ' || !check || *check != check_of(body)) return std::nullopt;
    std::optional<Entry> entry = entry_of(body.substr(1));
    if (!entry) return std::nullopt;
    return Mend{std::move(*entry), line[0] == '+'};
}

// Past this many tail lines a write writes the record anew.
std::size_t tail_limit(std::size_t entries) {
    return std::max<std::size_t>(64, entries / 16);
}

// The session's caller's record as last read, with the mends not yet written.
struct Session {
    std::string voter;
    std::optional<Signature> read; // the file read; nullopt: none stood
    bool loaded = false;
    Read file;               // as read, but with the mends applied to its entries
    std::vector<Mend> mends; // not yet written
};
Session session;

bool by_id(const Entry& a, const Entry& b) {
    return a.id < b.id;
}

// A booth voted on: any entry of an earlier booth of that name goes, as it
// was deleted.
bool add(std::vector<Entry>& entries, const Entry& entry) {
    const auto same = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
        return e.definition == entry.definition;
    });
    if (same != entries.end()) {
        if (same->id == entry.id) return false;
        entries.erase(same);
    }
    entries.insert(std::lower_bound(entries.begin(), entries.end(), entry, by_id), entry);
    return true;
}

bool remove(std::vector<Entry>& entries, const BoothId& id) {
    const auto at = std::lower_bound(entries.begin(), entries.end(), Entry{id, {}}, by_id);
    if (at == entries.end() || at->id != id) return false;
    entries.erase(at);
    return true;
}

bool apply_mend(std::vector<Entry>& entries, const Mend& mend) {
    return mend.voted ? add(entries, mend.entry) : remove(entries, mend.entry.id);
}

// The directory of the records: a real one, never a link planted there.
bool directory_stands(bool make) {
    const std::string name(directory);
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0) {
        if (!make || errno != ENOENT) return false;
        if (::mkdir(name.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (::lstat(name.c_str(), &info) != 0) return false;
    }
    return S_ISDIR(info.st_mode);
}

Read read_record(std::string_view bytes, std::string_view voter);

Read record_in(const io::Fd& fd, std::string_view voter) {
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || static_cast<std::uint64_t>(info.st_size) > record_cap)
        return {};
    const auto bytes = io::read_up_to(fd, static_cast<std::size_t>(info.st_size) + 1);
    if (!bytes || bytes->size() > record_cap) return {};
    return read_record(*bytes, voter);
}

bool is_session(std::string_view voter) {
    return session.voter == voter;
}

// The whole record written to "<name>.tmp" and renamed over it; only the
// lock's holder writes the work file, so one standing is a dead writer's,
// and is cut. info: the new file's.
bool write_anew(const std::string& name, std::string_view voter, Read& record, bool durable,
                struct stat& info) {
    const std::string work = name + ".tmp";
    const io::Fd out = io::open_file(work, O_WRONLY | O_CREAT | O_TRUNC);
    if (!out) return false;
    const std::string text = text_of(voter, record.entries);
    if (!io::write_all(out, work, text) || (durable && !io::sync(out, work)) ||
        ::fstat(out.get(), &info) != 0 || !io::rename_over(work, name) ||
        (durable && !io::sync_directory(directory))) {
        io::remove_file(work);
        return false;
    }
    record.end = text.size();
    record.tail = 0;
    record.whole = true;
    return true;
}

// The lines appended after the record's last whole line (a torn one a dead
// writer left is cut first); cut back again when they cannot be written.
bool append_lines(const io::Fd& fd, const std::string& name, Read& record, std::string_view lines,
                  std::size_t count, bool durable, struct stat& info) {
    if (static_cast<std::uint64_t>(info.st_size) != record.end)
        io::cut_to(fd, static_cast<off_t>(record.end));
    if (!io::write_at(fd, name, record.end, lines) || (durable && !io::sync_data(fd, name)) ||
        ::fstat(fd.get(), &info) != 0) {
        io::cut_to(fd, static_cast<off_t>(record.end));
        return false;
    }
    record.end += lines.size();
    record.tail += count;
    return true;
}

// The change made under the record's lock to what the file holds now, the
// session's mends first: one line each after the record, or the record
// written anew once its tail is long. Nothing is written when nothing
// changes. durable: on disk before it returns.
void change(const booths::Caller& caller, const std::optional<Mend>& delta, bool durable) {
    if (!directory_stands(true)) return;
    const std::string name = record_name(caller.name);
    const booths::Acting as(caller);
    const io::Fd fd = io::open_locked(name, O_RDWR | O_CREAT);
    if (!fd) return;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return;
    const bool mine = is_session(caller.name);
    Read record;
    std::string lines;
    std::size_t count = 0;
    if (mine && session.loaded && session.read == signature_of(info)) {
        // The file the session read last, its mends applied already.
        record = session.file;
        for (const Mend& mend : session.mends) lines += tail_line(mend);
        count = session.mends.size();
    } else {
        record = record_in(fd, caller.name);
        if (mine)
            for (const Mend& mend : session.mends)
                if (apply_mend(record.entries, mend)) lines += tail_line(mend), ++count;
    }
    if (delta && apply_mend(record.entries, *delta)) lines += tail_line(*delta), ++count;
    if (count != 0) {
        const bool anew = !record.whole || record.tail + count > tail_limit(record.entries.size());
        if (anew ? !write_anew(name, caller.name, record, durable, info)
                 : !append_lines(fd, name, record, lines, count, durable, info)) {
            if (mine) session.loaded = false; // read again next time
            // A removal that did not last would leave the booth marked voted
            // after the withdraw: no record marks every booth unvoted instead.
            if (durable && io::remove_file(name)) (void)io::sync_directory(directory);
            return;
        }
    }
    if (!mine) return;
    session.mends.clear();
    session.file = std::move(record);
    session.read = signature_of(info);
    session.loaded = true;
}

std::optional<Entry> booth_of(std::string_view vtd) {
    if (!io::valid_votes_name(vtd)) return std::nullopt;
    std::string definition = io::definition_of_votes(vtd);
    const auto id = identify(definition);
    if (!id) return std::nullopt;
    return Entry{*id, std::move(definition)};
}

} // namespace

void keep(bool keep_on) {
    static constexpr vote_hooks::Hooks hooks{voted, withdrawing, scanned};
    on = keep_on;
    session = {};
    vote_hooks::install(keep_on ? &hooks : nullptr);
}

bool kept() {
    return on;
}

std::optional<BoothId> identify(std::string_view definition, bool* stands) {
    struct statx info {};
    const std::string name(definition);
    const bool found = ::statx(AT_FDCWD, name.c_str(), AT_SYMLINK_NOFOLLOW,
                               STATX_TYPE | STATX_INO | STATX_BTIME | STATX_CTIME, &info) == 0;
    if (stands != nullptr) *stands = found;
    if (!found || !S_ISREG(info.stx_mode)) return std::nullopt;
    const bool born = (info.stx_mask & STATX_BTIME) != 0;
    const statx_timestamp& when = born ? info.stx_btime : info.stx_ctime;
    const std::uint64_t ns =
        static_cast<std::uint64_t>(when.tv_sec) * 1'000'000'000u + when.tv_nsec;
    return BoothId{info.stx_ino, born ? ns & ~change_time : ns | change_time};
}

std::string record_name(std::string_view voter) {
    std::string name(directory);
    name += '/';
    put_hex(name, fnv1a(voter));
    return name;
}

std::string text_of(std::string_view voter, const std::vector<Entry>& entries) {
    std::string text;
    text.reserve(voter.size() + entries.size() * 48 + 64);
    text.append(magic).append(eol).append(voter).append(eol);
    const std::size_t body = text.size();
    for (const Entry& entry : entries) {
        put_hex(text, entry.id.inode);
        text += ' ';
        put_hex(text, entry.id.stamp);
        text += ' ';
        text.append(entry.definition).append(eol);
    }
    const std::uint64_t check = check_of(std::string_view(text).substr(body));
    text.append("END ").append(std::to_string(entries.size())).append(" ");
    put_hex(text, check);
    text.append(eol);
    return text;
}

namespace {

Read read_record(std::string_view bytes, std::string_view voter) {
    Read record;
    std::size_t at = 0;
    // The next line without its CR LF; nullopt when none ends in CR LF.
    const auto next_line = [&]() -> std::optional<std::string_view> {
        const void* found = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
        if (found == nullptr) return std::nullopt;
        const std::size_t end =
            static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        if (end == at || bytes[end - 1] != '\r') return std::nullopt;
        const std::string_view line = bytes.substr(at, end - 1 - at);
        at = end + 1;
        return line;
    };
    if (bytes.empty() || next_line() != magic || next_line() != voter) return {};
    const std::size_t body_start = at;
    std::vector<Entry>& entries = record.entries;
    entries.reserve(bytes.size() / 48);
    for (;;) {
        const std::size_t line_start = at;
        const std::optional<std::string_view> line = next_line();
        if (!line) return {}; // torn
        if (line->starts_with("END ")) {
            const std::string expected = "END " + std::to_string(entries.size()) + " ";
            const auto check =
                line->starts_with(expected) ? hex_of(line->substr(expected.size())) : std::nullopt;
            if (!check || *check != check_of(bytes.substr(body_start, line_start - body_start)))
                return {};
            break;
        }
        std::optional<Entry> entry = entry_of(*line);
        if (!entry || (!entries.empty() && !(entries.back().id < entry->id))) return {};
        entries.push_back(std::move(*entry));
    }
    record.whole = true;
    record.end = at;
    // The tail up to its first line that is not whole: a torn last append.
    while (const std::optional<std::string_view> line = next_line()) {
        const std::optional<Mend> mend = mend_of(*line);
        if (!mend) break;
        apply_mend(entries, *mend);
        record.end = at;
        ++record.tail;
    }
    return record;
}

} // namespace

std::optional<std::vector<Entry>> parse(std::string_view bytes, std::string_view voter) {
    if (bytes.empty()) return std::vector<Entry>{}; // made by a writer that died before writing
    Read record = read_record(bytes, voter);
    if (!record.whole) return std::nullopt;
    return std::move(record.entries);
}

void refresh(const booths::Caller& caller) {
    if (!on) return;
    if (!is_session(caller.name)) {
        session = {};
        session.voter = caller.name;
    }
    const std::string name = record_name(caller.name);
    struct stat info {};
    std::optional<Signature> now;
    if (directory_stands(false) && ::lstat(name.c_str(), &info) == 0) now = signature_of(info);
    if (session.loaded && now == session.read) return;
    session.file = {};
    session.read = std::nullopt;
    session.loaded = true;
    if (now) {
        // No lock: a version renamed into place is whole, and an append
        // under way is a torn last line, passed over. The signature comes
        // first, so a line appended meanwhile makes the next look read again.
        const io::Fd fd = io::open_file(name, O_RDONLY);
        struct stat opened {};
        if (fd && ::fstat(fd.get(), &opened) == 0) {
            session.read = signature_of(opened);
            session.file = record_in(fd, caller.name);
        }
    }
    for (const Mend& mend : session.mends) apply_mend(session.file.entries, mend);
}

bool has_voted_on(const booths::Caller& caller, const BoothId& booth) {
    if (!on) return false;
    if (!is_session(caller.name) || !session.loaded) refresh(caller);
    const std::vector<Entry>& entries = session.file.entries;
    const auto at = std::lower_bound(entries.begin(), entries.end(), Entry{booth, {}}, by_id);
    return at != entries.end() && at->id == booth;
}

void voted(const booths::Caller& caller, std::string_view vtd) {
    if (!on) return;
    const std::optional<Entry> booth = booth_of(vtd);
    if (!booth) return;
    change(caller, Mend{*booth, true}, false);
}

void withdrawing(const booths::Caller& caller, std::string_view vtd) {
    if (!on) return;
    const std::optional<Entry> booth = booth_of(vtd);
    if (!booth) return;
    change(caller, Mend{*booth, false}, true);
}

void scanned(const booths::Caller& caller, std::string_view vtd, booths::Voted found) {
    if (!on || found == booths::Voted::unreadable) return;
    const std::optional<Entry> booth = booth_of(vtd);
    if (!booth) return;
    refresh(caller);
    const bool voted_now = found == booths::Voted::yes;
    if (has_voted_on(caller, booth->id) == voted_now) return;
    session.mends.push_back({*booth, voted_now});
    apply_mend(session.file.entries, session.mends.back());
    if (session.mends.size() >= mends_per_write) flush(caller);
}

void flush(const booths::Caller& caller) {
    if (!on || !is_session(caller.name) || session.mends.empty()) return;
    change(caller, std::nullopt, false);
}

void imported(std::string_view definition, const std::vector<std::string>& voters, BoothDate date) {
    if (!on) return;
    const auto id = identify(definition);
    if (!id) return;
    const Entry booth{*id, std::string(definition)};
    for (const std::string& voter : voters) {
        const booths::Caller caller = booths::caller_named(voter, date);
        change(caller, Mend{booth, true}, false);
    }
}

} // namespace voter_record
