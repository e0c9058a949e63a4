#pragma once
// What the parts of the booth files pass each other: the fields' limits,
// index records and definitions as read, what a votes scan saw, a tally.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace booths {

inline constexpr std::size_t subject_max = 20;
inline constexpr std::size_t filename_max = 12;
inline constexpr std::size_t fdate_max = 10;
inline constexpr std::size_t author_max = 80;   // also the question as read back
inline constexpr std::size_t question_max = 79; // as written
inline constexpr std::size_t answer_max = 50;
inline constexpr std::size_t choices_max = 20;
inline constexpr std::size_t voter_max = 80;

// A definition-file name read from the index is only used when it is a plain
// name of this directory: a base of 1-8 bytes without "/", "." or control
// characters, then ".dat", and not the index "booths.dat". Anything else is
// an invalid booth.
bool valid_definition_name(std::string_view name);

struct IndexRecord {
    std::string subject;  // at most 20 characters
    std::string filename; // at most 12 characters; check valid_definition_name
    bool operator==(const IndexRecord&) const = default;
};

struct Definition {
    int add_answer = 0;
    std::string fdate;
    int anonymous = 0;
    std::string author;
    std::string question;
    std::vector<std::string> answers; // at most 20, in file order
};

// voted_yet: whether the votes file holds a record of the caller. No file
// (or a name that is no votes file) is no; a file that stands but cannot be
// opened or read is unreadable, never no: that would let a second vote in.
enum class Voted { no, yes, unreadable };

// What has_voted's one pass over a votes file saw, for the append or the
// change that follows: under the booth's lock only what was appended since
// is read again. A default one has seen nothing, and the write reads the
// whole file under its lock.
struct VotesScan {
    Voted voted = Voted::no;
    std::string vtd, voter;
    bool whole = false;       // the file was read to its end: the fields below hold
    std::uint64_t device = 0; // the file read, so a replaced one is told apart
    std::uint64_t inode = 0;
    std::uint64_t born = 0;        // its birth time where kept: an inode number reused differs
    std::uint64_t end = 0;         // where the last whole line read ends
    bool stable = true;            // every line as a rewrite would leave it
    int records = 0;               // the voter's records
    std::uint64_t offset = 0;      // where the first of them stands
    std::string text;              // its bytes without the line end
    std::size_t number_digits = 0; // its vote number's bytes, at its front
    std::string tail;              // the last bytes before end, as they were read
    bool operator==(Voted v) const { return voted == v; }
};

struct Tally {
    bool found = false;                             // false: no votes file, hence no votes
    std::int64_t total = 0;                         // every record, also those for no choice
    std::array<std::int64_t, choices_max> counts{}; // counts[k - 1]: votes for choice k
};

} // namespace booths
