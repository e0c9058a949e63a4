// `pollwick booths import FILE`: booths from an export (the report's JSON),
// each created as a node creates one, then its votes appended whole under
// the votes file's lock and its options written. A booth whose subject is
// already listed is refused, so an import run twice adds nothing.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

#include "app/admin/admin.h"
#include "app/admin/json.h"
#include "app/booths/options.h"
#include "app/booths/records.h"
#include "app/booths/voter_record.h"
#include "host/cp437.h"
#include "host/text.h"

namespace admin {

namespace {

using Kind = Json::Kind;

// One booth held in memory. read_booth fills it completely before import_one writes anything, so a
// booth refused while being read leaves no files behind.
struct Imported {
    std::string subject;
    std::string question;
    std::string author;
    bool anonymous = false;
    bool add_choice = false;
    BoothDate created;
    std::vector<std::string> choices;
    std::string votes;                    // the votes file's records, as they will stand
    std::vector<std::string> voter_names; // as the records name them
    int voters = 0;
    std::optional<booths::BoothOptions> options; // nullopt: the booth had none
};

// Gives nullopt for text that is no day, which leaves the choice of another date to the caller.
std::optional<BoothDate> date_of(std::string_view text) {
    const auto day = booths::parse_day(text);
    if (!day) return std::nullopt;
    return BoothDate{static_cast<std::uint8_t>(day->day), static_cast<std::uint8_t>(day->month),
                     static_cast<std::uint16_t>(day->year), 0};
}

// The parser has already turned the text into CP437, one byte a character, before the limit is
// applied.
std::string text_of(const Json& value, std::size_t limit) {
    return booths::io::stored_text(value.text, limit);
}

// How many choices each caller may pick, kept in the booth's options.
std::string read_picks(const Json& booth, Imported& out) {
    // A missing member reads as null, so an export without picks passes as one choice a caller.
    // The parser drops fractions: 1.9 arrives here as 1.
    const Json& picks = booth["picks"];
    if (picks.is(Kind::null) || (picks.is(Kind::number) && picks.number == 1)) return {};
    // With five choices, 2 to 5 pass; 0 and 6 are refused.
    if (!picks.is(Kind::number) || picks.number < 2 ||
        picks.number > static_cast<std::int64_t>(out.choices.size()))
        return "its picks are not a number from 2 to its number of choices";
    // Its options hold the picks; a guess at the rest would change who sees its results.
    if (!out.options || booth["options"].text != "valid")
        return "it allows several choices a caller but has no valid options";
    // Damaged options also fill out.options, which is why the test above asks for the word "valid"
    // as well as for a value.
    out.options->picks = static_cast<int>(picks.number);
    return {};
}

// Empty: the booth was read; else why it cannot be imported.
std::string read_booth(const Json& booth, const Context& context, Imported& out) {
    if (!booth.is(Kind::object)) return "not a booth object";
    // A missing member has no true value either, so JSON without "readable" is refused here.
    if (!booth["readable"].boolean) return "it was not readable when exported";
    if (booth["error"].is(Kind::string)) return "it was not exported whole: " + booth["error"].text;
    out.subject = text_of(booth["subject"], booths::subject_max);
    if (out.subject.empty()) return "it has no subject";
    out.question = text_of(booth["question"], booths::question_max);
    out.author = text_of(booth["author"], booths::author_max);
    out.anonymous = booth["anonymous"].boolean;
    out.add_choice = booth["add_choice"].boolean;
    // An unreadable date (a damaged file's) becomes the day of the import.
    out.created = date_of(booth["created"].text).value_or(context.sysop.date);
    for (const Json& choice : booth["choices"].items)
        out.choices.push_back(text_of(choice["text"], booths::answer_max));
    if (out.choices.size() > booths::choices_max) return "it has more than 20 choices";
    const Json& voters = booth["voters"];
    // Voters may be left out only when the total shows no votes; otherwise the booth would come in
    // with its votes silently lost.
    if (!voters.is(Kind::array) && booth["total"].number > 0)
        return "its voters are not in the file (export them with pollwick booths export)";
    for (const Json& voter : voters.items) {
        const std::int64_t choice = voter["choice"].number;
        out.voter_names.push_back(text_of(voter["name"], booths::voter_max));
        // A record is the choice's number, the name and a line end: choice 3 by ANNA becomes
        // "3ANNA". A negative choice is stored as 0. The name is the shortened one, the same that
        // voter_names holds.
        out.votes += std::to_string(choice < 0 ? 0 : choice) + out.voter_names.back() + "\r\n";
        ++out.voters;
    }
    // Three cases: "valid" is rebuilt from the members, "damaged" takes damaged_options, and any
    // other text leaves nullopt, so import_one writes no options.
    const std::string_view options = booth["options"].text;
    if (options == "valid") {
        booths::BoothOptions kept;
        const auto results = booths::parse_visibility(booth["results"].text);
        if (!results) return "its results setting is unknown";
        kept.results = *results;
        kept.closes = booths::parse_day(booth["closes"].text);
        // Closed by its closing day stays so by the day; only a hand's close is kept.
        const bool by_day = kept.closes && *kept.closes < context.view.today;
        // With a closing day of 10 May and an import on 12 May, closed is stored as false, since
        // the day alone closes the booth. If the closing day is today, the comparison is not yet
        // true and an exported close is kept as made by hand.
        kept.closed = booth["closed"].boolean && !by_day;
        out.options = kept;
    } else if (options == "damaged") {
        out.options = booths::damaged_options;
    }
    // Comes last because it needs both the number of choices and the options read above.
    return read_picks(booth, out);
}

// The votes file written whole at once, under its lock, and synced.
bool write_votes(const std::string& vtd, std::string_view records) {
    // A booth without votes succeeds here without the votes file being opened or created.
    if (records.empty()) return true;
    const booths::io::Fd fd = booths::io::open_locked(vtd, O_WRONLY | O_APPEND | O_CREAT);
    return fd && booths::io::append(fd, vtd, records) && booths::io::sync(fd, vtd);
}

// Compares with the subject as shortened by text_of. The index is read again for each booth, so
// booths created earlier in the same import count too.
bool listed(std::string_view subject) {
    const auto records = booths::read_index();
    if (!records) return false;
    for (const booths::IndexRecord& record : *records)
        if (record.subject == subject) return true;
    return false;
}

// 0, or 1 after saying why the booth was not (or not wholly) imported.
int import_one(Context& context, const Imported& booth, int position) {
    // Prints the reason and returns 1, so a caller can return it at once or keep it as the status
    // and go on. The length goes with the text because a string_view need not end in a null.
    const auto said = [&](std::string_view what) {
        std::fprintf(stderr, "pollwick booths: import: booth %d (%s): %.*s\n", position,
                     host::cp437_to_utf8(booth.subject).c_str(), static_cast<int>(what.size()),
                     what.data());
        return 1;
    };
    if (listed(booth.subject)) return said("not imported: a booth of that subject is listed");
    // Views into booth.choices, which must stay unchanged until the files are created.
    std::vector<std::string_view> answers(booth.choices.begin(), booth.choices.end());
    const booths::Caller author = booths::caller_named(booth.author, booth.created);
    const booths::NewBooth made{booth.subject, booth.question, answers, booth.add_choice,
                                booth.anonymous};
    const booths::Created created = booths::create_booth_files(author, made);
    if (created.code != booths::Code::none) {
        // Saved before log_error, whose own calls could change errno before the message is built.
        const int error = errno;
        booths::log_error(context.sysop, created.code, created.filename);
        return said("not imported: " + code_words(created.code, error));
    }
    // Lasts to the end of the function, so it covers the votes, the options and the change log,
    // but not the creation above, which was done with the booth's author.
    const booths::Acting as(context.sysop);
    const std::string vtd = booths::votes_name(created.filename);
    // The booth exists from here on, so a failure sets the status and the remaining steps still
    // run: lost votes do not cost the booth its options.
    int status = 0;
    if (!write_votes(vtd, booth.votes)) {
        const int error = errno;
        booths::log_error(context.sysop, booths::Code::append_vote, vtd);
        status = said("created as " + created.filename +
                      ", but without its votes: " + code_words(booths::Code::append_vote, error));
    } else {
        // Only after the votes are written, so no voter is recorded for a vote that failed to
        // reach the file.
        voter_record::imported(created.filename, booth.voter_names, context.sysop.date);
    }
    if (booth.options) {
        if (const booths::Code code =
                booths::write_options(context.sysop, created.filename, *booth.options);
            code != booths::Code::none) {
            const int error = errno;
            booths::log_error(context.sysop, code, booths::options_name(created.filename));
            status = said("created as " + created.filename +
                          ", but without its options: " + code_words(code, error));
        }
    }
    log_change(context, "imported booth \"" + booth.subject + "\" as " + created.filename +
                            " with " + std::to_string(booth.voters) + " votes");
    std::printf("%s\n", host::cp437_to_utf8("Imported \"" + booth.subject + "\" with " +
                                            std::to_string(booth.voters) + " vote" +
                                            (booth.voters == 1 ? "." : "s."))
                            .c_str());
    return status;
}

} // namespace

// Returns 2 for wrong usage, 1 when the file cannot be used or at least one booth had trouble,
// else 0. A refused booth does not stop those after it, so a status of 1 may still mean that
// booths were added.
int import_booths(Context& context, std::span<char* const> words) {
    if (words.size() != 1) {
        std::fprintf(stderr,
                     "pollwick booths: import takes one FILE (see pollwick booths --help)\n");
        return 2;
    }
    const std::string path = words[0];
    std::string bytes;
    {
        const host::FilePtr file = host::open_stream(path.c_str(), "rb");
        if (!file) {
            std::fprintf(stderr, "pollwick booths: %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
        char block[65536];
        while (const std::size_t got = std::fread(block, 1, sizeof block, file.get()))
            bytes.append(block, got);
    }
    std::string problem;
    const auto document = parse_json(bytes, problem);
    if (!document) {
        std::fprintf(stderr, "pollwick booths: %s: %s\n", path.c_str(), problem.c_str());
        return 1;
    }
    // Takes a bare array or an object with a "booths" member. For any other value the lookup gives
    // a null Json, which the next test refuses. list refers into document, so document has to
    // outlive the loop.
    const Json& list = document->is(Kind::array) ? *document : (*document)["booths"];
    if (!list.is(Kind::array)) {
        std::fprintf(stderr, "pollwick booths: %s: no \"booths\" list\n", path.c_str());
        return 1;
    }
    int status = 0;
    int position = 0;
    for (const Json& booth : list.items) {
        // Counts refused booths too, so the number in a message is the booth's place in the file,
        // from 1.
        ++position;
        Imported imported;
        if (const std::string why = read_booth(booth, context, imported); !why.empty()) {
            // Uses the subject from the JSON, as read_booth may have stopped before filling in its
            // own copy.
            std::fprintf(stderr, "pollwick booths: import: booth %d (%s): not imported: %s\n",
                         position, host::cp437_to_utf8(booth["subject"].text).c_str(), why.c_str());
            status = 1;
            continue;
        }
        status |= import_one(context, imported, position);
    }
    return status;
}

} // namespace admin
