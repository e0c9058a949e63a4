// Gathering the report: the index, then each booth's definition, options and
// votes, one file at a time. Each file is read whole under the nodes' lock
// taken for reading, so no append or rewrite is seen half done, and no node
// waits longer than that one read.
#include "app/report.h"

#include <cerrno>

#include "app/boothfiles.h"
#include "app/boothmeta.h"
#include "app/boothrecords.h"

namespace report {

namespace {

namespace io = booths::io;

constexpr std::string_view index_file = "booths.dat";

// Control bytes of a damaged file never reach a terminal, a sheet or a page.
std::string printable(std::string_view text) {
    return io::stored_text(text, text.size());
}

void add_voters(const io::Fd& fd, std::string_view path, Booth& booth) {
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) return;
    io::LineReader reader(fd, path);
    while (const auto line = reader.next()) {
        if (const auto record = io::parse_vote(*line))
            booth.voters.push_back({printable(record->name), record->vote});
    }
}

// The votes and, asked for, the voters come from one read under one lock.
void add_votes(Booth& booth, bool with_voters) {
    const std::string vtd = booths::votes_name(booth.file);
    const io::Fd fd = io::valid_votes_name(vtd) ? io::open_shared(vtd) : io::Fd{};
    const booths::Tally tally = fd ? io::tally_from(fd, vtd) : booths::Tally{};
    booth.total = tally.total;
    booth.other = tally.total;
    for (std::size_t k = 0; k < booth.choices.size(); ++k) {
        booth.choices[k].votes = tally.counts[k];
        booth.choices[k].percent = booths::percentage(tally.counts[k], tally.total);
        booth.other -= tally.counts[k];
    }
    if (fd && with_voters) add_voters(fd, vtd, booth);
}

// Longer than any valid options file, so a longer one reads as damaged.
constexpr std::size_t options_max = 4096;

// Read while the definition file's lock is held: the nodes write the
// options under that lock.
void add_options(Booth& booth, const booths::Day& today) {
    const std::string name = booths::options_name(booth.file);
    const io::Fd fd = io::open_shared(name);
    if (!fd && errno == ENOENT) return;
    const auto bytes = fd ? io::read_up_to(fd, options_max) : std::nullopt;
    const auto options = bytes ? booths::parse_options(*bytes) : std::nullopt;
    if (!options) {
        booth.options = Options::damaged;
        return;
    }
    booth.options = Options::valid;
    booth.closed = booths::is_closed(*options, today);
    if (options->closes) booth.closes = booths::day_text(*options->closes);
    booth.results = options->results;
}

enum class Read { ok, unreadable, gone };

Read add_definition(Booth& booth, bool with_voters, const booths::Day& today) {
    if (!booths::valid_definition_name(booth.file)) return Read::unreadable;
    const io::Fd fd = io::open_shared(booth.file);
    if (!fd && errno == ENOENT) return Read::gone;
    const auto definition = fd ? io::read_definition_from(fd, booth.file) : std::nullopt;
    if (!definition) return Read::unreadable;
    add_options(booth, today);
    booth.question = definition->question;
    booth.anonymous = definition->anonymous != 0;
    booth.author = booth.anonymous && !with_voters ? "Anonymous" : definition->author;
    booth.created = definition->fdate;
    for (const std::string& answer : definition->answers) booth.choices.push_back({answer});
    return Read::ok;
}

// nullopt: the record's definition file is gone, a deletion under way or cut
// short; the callers' listing leaves such a record out, and so does the
// report, so the booths' numbers are the ones callers see.
std::optional<Booth> gather_booth(const booths::IndexRecord& record, bool with_voters,
                                  const booths::Day& today) {
    Booth booth;
    booth.subject = record.subject;
    booth.file = printable(record.filename);
    // A name that needed cleaning may clean into another booth's name.
    if (booth.file != record.filename) return booth;
    const Read read = add_definition(booth, with_voters, today);
    if (read == Read::gone) return std::nullopt;
    booth.readable = read == Read::ok;
    if (booth.readable) add_votes(booth, with_voters);
    return booth;
}

std::string status_text(const Booth& booth) {
    std::string status = booth.closed ? "closed" : "open";
    if (!booth.closes.empty())
        status += (booth.closed ? ", closing day " : ", closes ") + booth.closes;
    return status;
}

} // namespace

Gathered gather(bool with_voters, const booths::Day& today) {
    Gathered gathered;
    std::optional<std::vector<booths::IndexRecord>> records;
    if (const io::Fd fd = io::open_shared(index_file)) {
        records = io::read_index_from(fd, index_file);
    } else if (errno == ENOENT) {
        records.emplace(); // no index: no booth created yet
    }
    if (!records) return gathered;
    gathered.ok = true;
    for (const booths::IndexRecord& record : *records) {
        if (auto booth = gather_booth(record, with_voters, today)) {
            booth->number = static_cast<int>(gathered.booths.size()) + 1;
            gathered.booths.push_back(std::move(*booth));
        }
    }
    return gathered;
}

std::string_view options_name(Options options) {
    constexpr std::string_view names[] = {"none", "valid", "damaged"};
    return names[static_cast<int>(options)];
}

std::vector<Term> detail_terms(const Booth& booth, bool with_voters) {
    std::vector<Term> terms;
    terms.push_back(
        {"Author", booth.author + (booth.anonymous && with_voters ? " (anonymous)" : "")});
    terms.push_back({"Created", booth.created});
    std::string status = status_text(booth);
    if (booth.options == Options::damaged) status += " (options file damaged)";
    terms.push_back({"Status", std::move(status)});
    if (booth.results) terms.push_back({"Results", booths::visibility_name(*booth.results)});
    return terms;
}

} // namespace report
