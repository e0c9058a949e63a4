// Gathering the report: the index, then each booth's definition, options and
// votes, one file at a time. Each file is read whole under the nodes' lock
// taken for reading, so no append or rewrite is seen half done, and no node
// waits longer than that one read.
#include "app/report.h"

#include <cerrno>
#include <unistd.h>

#include "app/boothfiles.h"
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

bool add_definition(Booth& booth, bool with_voters) {
    if (!booths::valid_definition_name(booth.file)) return false;
    const io::Fd fd = io::open_shared(booth.file);
    const auto definition = fd ? io::read_definition_from(fd, booth.file) : std::nullopt;
    if (!definition) return false;
    booth.question = definition->question;
    booth.anonymous = definition->anonymous != 0;
    booth.author = booth.anonymous && !with_voters ? "Anonymous" : definition->author;
    booth.created = definition->fdate;
    for (const std::string& answer : definition->answers) booth.choices.push_back({answer});
    return true;
}

Booth gather_booth(int number, const booths::IndexRecord& record, bool with_voters) {
    Booth booth;
    booth.number = number;
    booth.subject = record.subject;
    booth.file = printable(record.filename);
    // A name that needed cleaning may clean into another booth's name.
    if (booth.file != record.filename) return booth;
    booth.readable = add_definition(booth, with_voters);
    if (booth.readable) add_votes(booth, with_voters);
    return booth;
}

} // namespace

Gathered gather(bool with_voters) {
    Gathered gathered;
    std::optional<std::vector<booths::IndexRecord>> records;
    if (const io::Fd fd = io::open_shared(index_file)) {
        records = io::read_index_from(fd, index_file);
    } else if (errno == ENOENT) {
        records.emplace(); // no index: no booth created yet
    }
    if (!records) return gathered;
    gathered.ok = true;
    int number = 0;
    for (const booths::IndexRecord& record : *records)
        gathered.booths.push_back(gather_booth(++number, record, with_voters));
    return gathered;
}

std::string_view visibility_name(Visibility results) {
    switch (results) {
    case Visibility::after_vote:
        return "AFTER_VOTE";
    case Visibility::after_close:
        return "AFTER_CLOSE";
    case Visibility::author:
        return "AUTHOR";
    case Visibility::always:
        break;
    }
    return "ALWAYS";
}

std::string status_text(const Booth& booth) {
    if (booth.closed) return "closed";
    if (booth.closes.empty()) return "open";
    return "open, closes " + booth.closes;
}

} // namespace report
