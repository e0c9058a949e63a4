// The tally's one-pass scan against the line reader and parse_vote, over
// votes files with every kind of line a damaged or hand-edited file holds,
// some longer than a read block.
#include <fcntl.h>

#include <random>
#include <string>

#include "app/booths/files.h"
#include "app/booths/io.h"
#include "app/booths/records.h"
#include "booth_dir.h"

namespace booth_test {
namespace {

// What the tally counted before it had a scan of its own.
booths::Tally reference_tally(const std::string& path) {
    booths::Tally tally;
    tally.found = true;
    const booths::io::Fd fd = booths::io::open_file(path, O_RDONLY);
    booths::io::LineReader reader(fd, path);
    while (const auto line = reader.next()) {
        const auto record = booths::io::parse_vote(*line);
        if (!record) continue;
        ++tally.total;
        if (record->vote >= 1 && record->vote <= 20)
            ++tally.counts[static_cast<std::size_t>(record->vote - 1)];
    }
    return tally;
}

std::string random_votes(std::mt19937& random, std::size_t size) {
    auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const std::string blanks = " \t\r\v\f";
    std::string text;
    while (text.size() < size) {
        switch (pick(0, 9)) {
        case 0: // blanks, perhaps past the reader's cap, then perhaps a vote
            text += std::string(static_cast<std::size_t>(pick(0, 300)),
                                blanks[static_cast<std::size_t>(pick(0, 4))]);
            if (pick(0, 1)) text += std::to_string(pick(0, 25)) + "Name";
            break;
        case 1: // a huge number
            text += std::string(static_cast<std::size_t>(pick(1, 30)), '9') + "X";
            break;
        case 2: // a long name, or a line past a whole read block
            text += std::to_string(pick(1, 20)) +
                    std::string(static_cast<std::size_t>(pick(0, 1) ? 400 : 300'000), 'n');
            break;
        case 3:
            text += "\r";
            break;
        case 4: // a name only, or control bytes
            text += pick(0, 1) ? "Anonymous" : std::string("\x01\x7F\xFF", 3);
            break;
        default:
            text += std::to_string(pick(0, 22)) + "Caller " + std::to_string(pick(0, 999));
        }
        text += pick(0, 6) ? "\r\n" : "\n";
    }
    if (pick(0, 1)) text += "7Last line without an end";
    return text;
}

TEST_F(BoothDir, TallyScanCountsWhatTheLineReaderFinds) {
    std::mt19937 random(1222);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        write("Random.vtd", random_votes(random, round < 6 ? 3'000 : 700'000));
        const booths::Tally scanned = booths::tally_votes("Random.vtd");
        const booths::Tally expected = reference_tally("Random.vtd");
        EXPECT_EQ(scanned.total, expected.total);
        EXPECT_EQ(scanned.counts, expected.counts);
    }
}

} // namespace
} // namespace booth_test
