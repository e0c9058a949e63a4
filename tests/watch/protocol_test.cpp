// The session socket's messages: the reader over a table of byte streams,
// each also fed in two pieces at every split, and the frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/watch/protocol.h"
#include "support/case_name.h"

namespace {

using testing_support::CaseName;
using testing_support::PrintTo;

using door::watch::Message;
using door::watch::Reader;
using door::watch::Type;

// The span points into text's own buffer, so the string must outlive it. A temporary passed within
// one call, as read_pieces does with substr, lives until that full expression ends, which is long
// enough for push().
std::span<const std::uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// What a reader gave for one stream. The defaulted comparison covers both the messages and the
// error flag, so a single EXPECT_EQ checks that messages before an error were kept.
struct Outcome {
    std::vector<std::string> messages; // type letter, then the payload
    bool error = false;
    bool operator==(const Outcome&) const = default;
};

// Takes messages until the reader reports something else. Waiting for more bytes also ends the
// loop but leaves the flag alone, and an error already recorded stays recorded.
void drain(Reader& reader, Outcome& outcome) {
    Message message;
    Reader::Status status;
    while ((status = reader.next(message)) == Reader::Status::message)
        outcome.messages.push_back(static_cast<char>(message.type) +
                                   std::string(message.payload.begin(), message.payload.end()));
    if (status == Reader::Status::error) outcome.error = true;
}

// Feeds the stream in pieces that end at the given offsets, which must be ascending. The stream's
// size is added as the last offset: splits {2} of a 5-byte stream give bytes 0 to 1, then 2 to 4.
// The reader is drained after every piece, even after an error, so a message wrongly given later
// would show up in the outcome.
Outcome read_pieces(const std::string& stream, std::vector<std::size_t> splits,
                    std::span<const door::watch::Rule> rules) {
    Reader reader(rules);
    Outcome outcome;
    std::size_t from = 0;
    splits.push_back(stream.size());
    for (std::size_t to : splits) {
        if (!reader.push(bytes(stream.substr(from, to - from)))) outcome.error = true;
        drain(reader, outcome);
        from = to;
    }
    return outcome;
}

struct StreamCase {
    const char* name;
    std::string stream;
    Outcome expected;
};

// The type letter, then the length with its high byte first: 2 becomes 00 02 and 0xFFFF becomes FF
// FF. The braces list single characters, so zero bytes stay in the string.
std::string header(char type, int length) {
    return std::string{type, static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
}

// Expected messages leave out the two length bytes. An error must not lose what came before it, so
// UnknownTypeEnds still gives the "A". A stream that merely stops short is no error, because the
// rest could still arrive. A length that breaks the rules is refused from the header alone.
const std::vector<StreamCase> session_side_cases = {
    {"HelloAndKey",
     header('H', 2) + "\x01W" + header('K', 2) + std::string("\x01\x41", 2),
     {{"H\x01W", std::string("K\x01\x41", 3)}, false}},
    {"AckAndBackHaveNoPayload", header('A', 0) + header('B', 0), {{"A", "B"}, false}},
    {"UnknownTypeEnds", header('A', 0) + "Z", {{"A"}, true}},
    {"FrameFromAWatcherEnds", header('F', 3) + "abc", {{}, true}},
    {"KeyTooLongEnds", header('K', 3) + "abc", {{}, true}},
    {"HelloTooShortEnds", header('H', 1) + "x", {{}, true}},
    {"AckWithPayloadEnds", header('A', 1) + "x", {{}, true}},
    {"HugeLengthEndsBeforeThePayload", header('K', 0xFFFF), {{}, true}},
    {"TruncatedKeyWaits", header('K', 2) + "\x01", {{}, false}},
    {"TruncatedHeaderWaits", "K", {{}, false}},
    {"NothingAfterAnError", "Q" + header('A', 0), {{}, true}},
};

class SessionSideReader : public testing::TestWithParam<StreamCase> {};

TEST_P(SessionSideReader, GivesTheSameMessagesAtEverySplit) {
    const StreamCase& c = GetParam();
    EXPECT_EQ(read_pieces(c.stream, {}, door::watch::session_rules()), c.expected);
    // Both ends are included on purpose: a split at 0 or at the full size makes one piece empty,
    // and an empty push must change nothing.
    for (std::size_t split = 0; split <= c.stream.size(); ++split)
        EXPECT_EQ(read_pieces(c.stream, {split}, door::watch::session_rules()), c.expected)
            << "split at " << split;
    // Cuts after every byte but the last, since read_pieces adds the final offset itself.
    std::vector<std::size_t> every;
    for (std::size_t at = 1; at < c.stream.size(); ++at) every.push_back(at);
    EXPECT_EQ(read_pieces(c.stream, every, door::watch::session_rules()), c.expected)
        << "one byte at a time";
}

INSTANTIATE_TEST_SUITE_P(Stream, SessionSideReader, testing::ValuesIn(session_side_cases),
                         CaseName());

// The two sides accept different types: a whole frame, cut in half here, passes the watcher's
// rules, while a key, which goes to the session, is an error there.
TEST(WatcherSideReader, TakesAWholeScreenButNotAKey) {
    door::watch::Cells cells{};
    const std::string full = door::watch::encode_frame(nullptr, cells, {});
    EXPECT_EQ(read_pieces(full, {full.size() / 2}, door::watch::watcher_rules()).messages.size(),
              1u);
    EXPECT_TRUE(read_pieces(door::watch::encode_key(65), {}, door::watch::watcher_rules()).error);
}

// next() is not called between the pushes, so nothing frees the reader's buffer. It must refuse
// within four pushes, 16384 bytes, and from then on report an error instead of a message.
TEST(WatchReader, RefusesAFloodThatIsNeverTaken) {
    Reader reader(door::watch::session_rules());
    const std::string chunk(4096, 'A');
    bool refused = false;
    for (int i = 0; i < 4 && !refused; ++i) refused = !reader.push(bytes(chunk));
    EXPECT_TRUE(refused);
    Message message;
    EXPECT_EQ(reader.next(message), Reader::Status::error);
}

// Codes 1 to 511 are taken; 0 and 512 are the nearest values outside that range. encode_key sends
// them all the same, so the check belongs to decode_key.
TEST(WatchKey, KeepsOnlyRealKeyCodes) {
    struct Case {
        int sent;
        std::optional<int> taken;
    };
    for (Case c : {Case{65, 65}, Case{1, 1}, Case{511, 511}, Case{0, std::nullopt},
                   Case{512, std::nullopt}, Case{0xFFFF, std::nullopt}}) {
        const std::string encoded = door::watch::encode_key(c.sent);
        // Skips the type letter and the two length bytes, leaving the payload as a reader would
        // hand it over.
        Message message{Type::key, {encoded.begin() + 3, encoded.end()}};
        EXPECT_EQ(door::watch::decode_key(message), c.taken) << c.sent;
    }
}

// Cell n keeps its character at index 2n and its attribute at 2n + 1, so the loop steps by two.
door::watch::Cells blank_cells() {
    door::watch::Cells cells{};
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = ' ';
        cells[i + 1] = 0x07;
    }
    return cells;
}

// Drops the three header bytes. The string must hold exactly one encoded message, as everything
// behind the header is taken as payload.
std::vector<std::uint8_t> payload_of(const std::string& message) {
    return {message.begin() + 3, message.end()};
}

TEST(WatchFrame, CarriesOnlyTheChangesAndRebuildsTheScreen) {
    const door::watch::Cells before = blank_cells();
    door::watch::Cells after = before;
    after[0] = 'A';                       // row 1, column 1
    after[2 * 3] = 'B';                   // a short gap: one run
    // Index 2 * 1999 + 1 = 3999, the last byte of a screen of 2000 cells.
    after[2 * (24 * 80 + 79) + 1] = 0x70; // the last cell's attribute
    const host::Cursor cursor{24, 80, false};
    const std::string diff = door::watch::encode_frame(&before, after, cursor);
    // With the layout used in ABrokenFrameChangesNothing, a run over cells 0 to 3 and one for cell
    // 1999 come to 3 + 3 + 12 + 6 = 24 bytes.
    EXPECT_LT(diff.size(), 40u);

    // A frame of changes has meaning only on top of the screen it was made from, so it is applied
    // to a copy of before.
    door::watch::Cells shown = before;
    host::Cursor shown_cursor;
    ASSERT_TRUE(door::watch::apply_frame(payload_of(diff), shown, shown_cursor));
    EXPECT_EQ(shown, after);
    EXPECT_EQ(shown_cursor.row, 24);
    EXPECT_EQ(shown_cursor.column, 80);
    EXPECT_FALSE(shown_cursor.visible);

    // Without an earlier screen the frame must carry everything, so it rebuilds the picture even
    // from zeroed cells.
    door::watch::Cells fresh{};
    ASSERT_TRUE(door::watch::apply_frame(
        payload_of(door::watch::encode_frame(nullptr, after, cursor)), fresh, shown_cursor));
    EXPECT_EQ(fresh, after);
}

TEST(WatchFrame, ScatteredChangesFallBackToTheWholeScreen) {
    const door::watch::Cells before = blank_cells();
    door::watch::Cells after = before;
    // Changes every fourth cell, 500 of the 2000, which is the costly case for runs because each
    // has its own header.
    for (std::size_t cell = 0; cell < 2000; cell += 4) after[cell * 2] = 'x';
    const std::string frame = door::watch::encode_frame(&before, after, {});
    EXPECT_LE(frame.size(), 3 + door::watch::max_payload);
    door::watch::Cells shown = before;
    host::Cursor cursor;
    ASSERT_TRUE(door::watch::apply_frame(payload_of(frame), shown, cursor));
    EXPECT_EQ(shown, after);
}

TEST(WatchFrame, ABrokenFrameChangesNothing) {
    // A payload is row, column and a third cursor byte, then runs of a two-byte first cell, a
    // two-byte count and two bytes per cell. Rows go from 1 to 25 and columns from 1 to 80.
    const std::vector<std::vector<std::uint8_t>> broken = {
        {1, 1},                                      // no room for the cursor
        {0, 1, 1},                                   // row 0
        {26, 1, 1},                                  // row 26
        {1, 81, 1},                                  // column 81
        {1, 1, 1, 0x07, 0xCF, 0, 2, 'a', 7, 'b', 7}, // cell 1999 + 2 runs off the end
        {1, 1, 1, 0, 0, 0, 0},                       // an empty run
        {1, 1, 1, 0, 0, 0, 2, 'a', 7},               // a run cut short
        {1, 1, 1, 0, 0},                             // a run header cut short
    };
    for (const auto& payload : broken) {
        // Fresh cells and a cursor on row 5, which no payload names, reveal a partial update. The
        // run cut short holds one complete cell, and even that one must not be written.
        door::watch::Cells cells = blank_cells();
        host::Cursor cursor{5, 5, true};
        EXPECT_FALSE(door::watch::apply_frame(payload, cells, cursor));
        EXPECT_EQ(cells, blank_cells());
        EXPECT_EQ(cursor.row, 5);
    }
}

} // namespace
