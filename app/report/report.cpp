// Gathering the report: the index, then each booth's definition, options and
// votes, one file at a time. Each file is read whole under the nodes' lock
// taken for reading, so no append or rewrite is seen half done, and no node
// waits longer than that one read.
#include "app/report/report.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/booths/ballots.h"
#include "app/booths/files.h"
#include "app/booths/options.h"
#include "app/booths/records.h"
#include "app/screens/moderation.h"

namespace report {

namespace {

namespace io = booths::io;

constexpr std::string_view index_file = "booths.dat";

// Control bytes of a damaged file never reach a terminal, a sheet or a page.
std::string printable(std::string_view text) {
    return io::stored_text(text, text.size());
}

// An unnamed file that goes with its descriptor: beside the booths (the
// same file system, so the copy may share their blocks), else in /tmp.
host::Fd private_file() {
    for (const char* dir : {".", "/tmp"}) {
        host::Fd fd{::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)};
        if (fd) return fd;
    }
    return host::Fd{};
}

bool copy_all(const io::Fd& from, const host::Fd& to) {
    if (::lseek(from.get(), 0, SEEK_SET) != 0) return false;
    for (;;) {
        const ssize_t moved =
            ::copy_file_range(from.get(), nullptr, to.get(), nullptr, std::size_t{1} << 30, 0);
        if (moved == 0) return true;
        if (moved > 0) continue;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        break;
    }
    std::vector<char> block(std::size_t{1} << 18);
    for (;;) {
        const ssize_t got = ::read(from.get(), block.data(), block.size());
        if (got == 0) return true;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || !host::write_all(to.get(), std::string_view(block.data(), got)))
            return false;
    }
}

// The votes file as it stands under the lock held on it.
std::optional<Voters> copy_voters(const io::Fd& fd) {
    host::Fd copy = private_file();
    if (!copy || !copy_all(fd, copy)) return std::nullopt;
    return Voters(std::move(copy));
}

// Whether the tally read the file to its end: the lock held keeps its size.
bool read_to_end(const io::Fd& fd) {
    struct stat info {};
    return ::fstat(fd.get(), &info) == 0 && ::lseek(fd.get(), 0, SEEK_CUR) == info.st_size;
}

void add_tally(Booth& booth, const booths::Tally& tally) {
    booth.total = tally.total;
    booth.other = tally.total;
    for (std::size_t k = 0; k < booth.choices.size(); ++k) {
        booth.choices[k].votes = tally.counts[k];
        booth.choices[k].percent = booths::percentage(tally.counts[k], tally.total);
        booth.other -= tally.counts[k];
    }
}

// Where callers pick several choices, each share is of the voters.
void add_ballots(Booth& booth, const booths::Ballots& ballots) {
    booth.total = ballots.records;
    booth.other = ballots.other;
    booth.voter_count = ballots.voters;
    for (std::size_t k = 0; k < booth.choices.size(); ++k) {
        booth.choices[k].votes = ballots.counts[k];
        booth.choices[k].percent = booths::percentage(ballots.counts[k], ballots.voters);
    }
}

// The counts from the file held open; false when it was not read whole.
bool count_votes(Booth& booth, const io::Fd& fd, std::string_view vtd) {
    if (booth.picks > 1) {
        const booths::Ballots ballots =
            fd ? io::count_ballots_from(fd, vtd, booth.picks, booth.choices.size())
               : booths::Ballots{};
        add_ballots(booth, ballots);
        return !fd || (ballots.whole && read_to_end(fd));
    }
    add_tally(booth, fd ? io::tally_from(fd, vtd) : booths::Tally{});
    return !fd || read_to_end(fd);
}

// The votes and, asked for, the voters come from one read under one lock.
void add_votes(Booth& booth, bool with_voters) {
    const std::string vtd = booths::votes_name(booth.file);
    const io::Fd fd = io::valid_votes_name(vtd) ? io::open_shared(vtd) : io::Fd{};
    if (!fd && errno != ENOENT) {
        booth.error = "its votes cannot be read: " + read_failure(errno);
        return;
    }
    if (!count_votes(booth, fd, vtd)) {
        booth.error = "its votes cannot be read: " + read_failure(EIO);
        return;
    }
    booth.counted = true;
    if (!fd || !with_voters) return;
    if (auto voters = copy_voters(fd)) {
        booth.voters = std::move(*voters);
    } else {
        booth.error = "its voters cannot be listed: " + read_failure(errno);
    }
}

// Longer than any valid options file, so a longer one reads as damaged.
constexpr std::size_t options_max = 4096;

// Read while the definition file's lock is held: the nodes write the
// options under that lock. A booth without options takes the default.
void add_options(Booth& booth, const View& view) {
    booth.results = view.default_results;
    if (!view.options_on) {
        booth.results = booths::Visibility::always;
        if (view.multi_answer)
            booth.picks =
                booths::read_options(booths::current_caller(), booth.file, false).options.picks;
        return;
    }
    const std::string name = booths::options_name(booth.file);
    const io::Fd fd = io::open_shared(name);
    if (!fd && errno == ENOENT) return;
    const auto bytes = fd ? io::read_up_to(fd, options_max) : std::nullopt;
    const auto options = bytes ? booths::parse_options(*bytes) : std::nullopt;
    if (!options) {
        // As the door treats it until the sysop repairs it: closed, and
        // its results for the author alone.
        booth.options = Options::damaged;
        booth.closed = true;
        booth.results.reset();
        return;
    }
    booth.options = Options::valid;
    booth.closed = booths::is_closed(*options, view.today);
    if (options->closes) booth.closes = booths::day_text(*options->closes);
    booth.results = options->results;
    booth.picks = options->picks;
}

enum class Read { ok, unreadable, gone };

Read add_definition(Booth& booth, const View& view) {
    if (!booths::valid_definition_name(booth.file)) {
        booth.error = "its definition file's name is not a plain file name";
        return Read::unreadable;
    }
    const io::Fd fd = io::open_shared(booth.file);
    if (!fd && errno == ENOENT) return Read::gone;
    const int open_error = errno;
    const auto definition = fd ? io::read_definition_from(fd, booth.file) : std::nullopt;
    if (!definition) {
        booth.error = "its definition file cannot be read: " +
                      (fd ? std::string("it is damaged") : read_failure(open_error));
        return Read::unreadable;
    }
    add_options(booth, view);
    booth.question = definition->question;
    booth.anonymous = definition->anonymous != 0;
    booth.author = definition->author;
    booth.add_choice = definition->add_answer != 0;
    booth.created = definition->fdate;
    for (const std::string& answer : definition->answers) booth.choices.push_back({answer});
    booth.picks = std::max(1, std::min(booth.picks, static_cast<int>(booth.choices.size())));
    return Read::ok;
}

std::string closing_words(const Booth& booth) {
    return booth.closes.empty() ? "the booth closes" : "the booth closes on " + booth.closes;
}

// Why a caller who is neither the author nor the sysop, and has not voted,
// is not shown the results; empty when they are shown.
std::string hidden_from_callers(const Booth& booth) {
    if (!booth.results) return "hidden until the sysop repairs the booth's options";
    switch (*booth.results) {
    case booths::Visibility::always:
        return "";
    case booths::Visibility::after_vote:
        if (booth.closed) return "";
        return "hidden until " + closing_words(booth) + "; callers who vote see them";
    case booths::Visibility::after_close:
        if (booth.closed) return "";
        return "hidden until " + closing_words(booth);
    case booths::Visibility::author:
        break;
    }
    return "hidden: only the booth's author sees them";
}

// nullopt: the record's definition file is gone, a deletion under way or cut
// short; the callers' listing leaves such a record out, and so does the
// report, so the booths' numbers are the ones callers see.
std::optional<Booth> gather_booth(const booths::IndexRecord& record, const View& view) {
    Booth booth;
    booth.subject = record.subject;
    booth.file = printable(record.filename);
    // A name that needed cleaning may clean into another booth's name.
    if (booth.file != record.filename) {
        booth.error = "its definition file's name is not a plain file name";
        return booth;
    }
    const Read read = add_definition(booth, view);
    if (read == Read::gone) return std::nullopt;
    booth.readable = read == Read::ok;
    if (!booth.readable) return booth;
    if (!view.all) booth.hidden = hidden_from_callers(booth);
    // Results nobody may see here are not even read.
    if (booth.hidden.empty()) add_votes(booth, view.all && view.voters);
    return booth;
}

} // namespace

bool Voters::each(const std::function<void(const Voter&)>& visit) const {
    if (!copy_ || ::lseek(copy_.get(), 0, SEEK_SET) != 0) return false;
    io::LineReader reader(copy_, "votes");
    while (const auto line = reader.next()) {
        if (const auto record = io::parse_vote(*line))
            visit({printable(record->name), record->vote});
    }
    return !reader.failed();
}

bool gather_each(const View& view, const std::function<void(Booth&)>& take) {
    std::optional<std::vector<booths::IndexRecord>> records;
    if (const io::Fd fd = io::open_shared(index_file)) {
        records = io::read_index_from(fd, index_file);
        if (!records) errno = EIO;
    } else if (errno == ENOENT) {
        records.emplace(); // no index: no booth created yet
    }
    if (!records) return false;
    int number = 0;
    for (const booths::IndexRecord& record : *records) {
        // Listed to no caller until the sysop approves it.
        const bool pending = view.moderate && moderation::is_pending(record.filename);
        if (pending && !view.all) continue;
        if (auto booth = gather_booth(record, view)) {
            booth->number = ++number;
            booth->pending = pending;
            take(*booth);
        }
    }
    return true;
}

bool any_pending(const View& view) {
    if (!view.all || !view.moderate) return false;
    const io::Fd fd = io::open_shared(index_file);
    const auto records = fd ? io::read_index_from(fd, index_file) : std::nullopt;
    if (!records) return false; // the gather says why
    return std::any_of(records->begin(), records->end(), [](const booths::IndexRecord& record) {
        return moderation::is_pending(record.filename);
    });
}

bool any_several_picks(const View& view) {
    if (!view.options_on && !view.multi_answer) return false;
    const io::Fd fd = io::open_shared(index_file);
    const auto records = fd ? io::read_index_from(fd, index_file) : std::nullopt;
    if (!records) return false; // the gather says why
    return std::any_of(records->begin(), records->end(), [](const booths::IndexRecord& record) {
        return booths::valid_definition_name(record.filename) &&
               booths::read_options(booths::current_caller(), record.filename, false)
                       .options.picks > 1;
    });
}

Gathered gather(const View& view) {
    Gathered gathered;
    gathered.ok =
        gather_each(view, [&](Booth& booth) { gathered.booths.push_back(std::move(booth)); });
    return gathered;
}

std::string read_failure(int error) {
    switch (error) {
    case ETIMEDOUT:
    case EAGAIN:
        return "timed out waiting for the lock";
    case EINTR:
        return "interrupted while waiting for the lock";
    case ELOOP:
        return "it is a symbolic link";
    case EISDIR:
        return "it is a directory";
    case EINVAL:
        return "it is not a regular file";
    default:
        break;
    }
    return std::strerror(error);
}

std::string_view options_name(Options options) {
    constexpr std::string_view names[] = {"none", "valid", "damaged"};
    return names[static_cast<int>(options)];
}

std::string_view visibility_words(booths::Visibility visibility) {
    switch (visibility) {
    case booths::Visibility::always:
        return "everyone";
    case booths::Visibility::after_vote:
        return "callers who voted; everyone once closed";
    case booths::Visibility::after_close:
        return "everyone once closed";
    case booths::Visibility::author:
        break;
    }
    return "the author only";
}

std::string status_text(const Booth& booth) {
    std::string status = booth.closed ? "closed" : "open";
    if (!booth.closes.empty())
        status += (booth.closed ? ", closing day " : ", closes ") + booth.closes;
    return status;
}

std::string author_shown(const Booth& booth, const View& view) {
    if (!booth.anonymous) return booth.author;
    return view.all ? booth.author + " (anonymous)" : "Anonymous";
}

} // namespace report

namespace report {

std::string default_results_note(const View& view) {
    if (!view.options_on)
        return "The configuration sets neither CLOSING nor RESULTS, so the door reads no "
               "options file: every booth is open, its results shown to everyone.";
    const std::string rule = std::string(visibility_words(view.default_results)) +
                             " (RESULTS=" + booths::visibility_name(view.default_results) + ")";
    if (view.default_from_config)
        return "Booths without options: results shown to " + rule + ", from the configuration.";
    return "Booths without options: results shown to " + rule +
           ", assumed: no --config FILE was given.";
}

} // namespace report
