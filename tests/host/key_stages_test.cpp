// The stages the sysop's key reader and the caller's line share: the Enter
// rule and the key decoder with its deadline, each a byte table run whole
// and split at every position.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/keys.h"

namespace {

using namespace std::chrono_literals;
namespace key = host::key;

// The span only borrows the string's bytes, so the string must outlive its use. A temporary passed
// inside a push call lasts until that call returns.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

struct EnterCase {
    const char* name;
    std::string bytes;
    // The expected output, in which each Enter is a single CR whichever bytes the terminal sent
    // for it.
    std::string entered;
};
void PrintTo(const EnterCase& c, std::ostream* os) {
    *os << c.name;
}

class EnterRuleBytes : public ::testing::TestWithParam<EnterCase> {};

TEST_P(EnterRuleBytes, SplitAnywhere) {
    const EnterCase& c = GetParam();
    // Both ends are included, so one of the two pushes is empty at split 0 and at the full size,
    // which also covers the table's bytes run whole.
    for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
        // A new rule for each split, since it must remember a CR between the two pushes: "a\r"
        // then "\nb" has to give "a\rb".
        host::EnterRule rule;
        std::vector<std::uint8_t> out;
        rule.push(bytes_of(c.bytes.substr(0, split)), out);
        rule.push(bytes_of(c.bytes.substr(split)), out);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.entered) << "split after " << split;
    }
}

// Strings holding a NUL are built with an explicit length, because a plain literal would end at
// the NUL and lose what follows. A LF pairs only with a CR directly before it, so "\n\r" is two
// Enters.
INSTANTIATE_TEST_SUITE_P(
    Terminals, EnterRuleBytes,
    ::testing::Values(EnterCase{"CrLfIsOneEnter", "a\r\nb", "a\rb"},
                      EnterCase{"CrNulIsOneEnter", std::string("a\r\0b", 4), "a\rb"},
                      EnterCase{"LoneLfIsAnEnter", "a\nb", "a\rb"},
                      EnterCase{"LfAfterAWholeEnterIsAnother", "\r\n\n", "\r\r"},
                      EnterCase{"CrThenCrLf", "\r\r\n", "\r\r"},
                      EnterCase{"LfCrIsTwo", "\n\r", "\r\r"},
                      EnterCase{"NulAloneStays", std::string("a\0", 2), std::string("a\0", 2)},
                      EnterCase{"AnyByteEndsThePair", "\rx\n", "\rx\r"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- The key decoder ---------------------------------------------------------

struct Read {
    std::string bytes;
    host::Millis at;
};

struct DecoderCase {
    const char* name;
    std::vector<Read> reads;
    std::vector<int> keys; // taken as hot keys: each drops an Enter that came right behind it
};
void PrintTo(const DecoderCase& c, std::ostream* os) {
    *os << c.name;
}

// The 30ms is the wait for the rest of an Escape sequence: an Escape at 100ms has its deadline at
// 130ms. A tail 300ms behind its Escape is within the 1000ms bound and dropped; one at 1100ms is
// typed.
constexpr host::KeyRules timing{30ms, 1000ms, false};

std::vector<int> hot_keys(host::KeyDecoder& decoder, host::Millis now) {
    std::vector<int> keys;
    // The drop follows each take, so "l\r\r" gives l, loses the first Enter and keeps the second.
    // An Enter that comes first is itself taken, and so kept.
    while (decoder.ready(now)) {
        keys.push_back(decoder.take());
        decoder.drop_enter_behind_key();
    }
    return keys;
}

class KeyDecoderReads : public ::testing::TestWithParam<DecoderCase> {};

// Each read is pushed whole, and its keys taken before the next arrives.
TEST_P(KeyDecoderReads, TakenAsHotKeys) {
    const DecoderCase& c = GetParam();
    host::KeyDecoder decoder(host::decode_key, timing);
    std::vector<int> keys;
    for (const Read& read : c.reads) {
        // Keys already due are taken before the new bytes go in, so an Escape whose wait has run
        // out counts as a key and is not joined to a late "[A".
        for (int k : hot_keys(decoder, read.at)) keys.push_back(k);
        decoder.push(bytes_of(read.bytes), read.at);
        for (int k : hot_keys(decoder, read.at)) keys.push_back(k);
    }
    const host::Millis last = c.reads.back().at;
    // No more bytes come, so time is moved on by the full wait to settle an Escape still held at
    // the end.
    for (int k : hot_keys(decoder, last + timing.escape_wait)) keys.push_back(k);
    EXPECT_EQ(keys, c.keys);
    EXPECT_FALSE(decoder.deadline());
}

INSTANTIATE_TEST_SUITE_P(
    Reads, KeyDecoderReads,
    ::testing::Values(
        DecoderCase{"LineModeEnterBehindAHotKeyIsDropped", {{"l\r", 0ms}}, {'l'}},
        DecoderCase{"EnterInItsOwnReadIsKept", {{"l", 0ms}, {"\r", 5ms}}, {'l', key::enter}},
        DecoderCase{"EnterAloneIsKept", {{"\r", 0ms}}, {key::enter}},
        DecoderCase{"OnlyTheEnterRightBehindGoes", {{"l\r\r", 0ms}}, {'l', key::enter}},
        DecoderCase{"TypeAheadOfKeysIsKept", {{"vq\r", 0ms}}, {'v', 'q'}},
        DecoderCase{"BehindACursorKeyToo", {{"\x1b[A\r", 0ms}}, {key::up}},
        DecoderCase{"LoneEscapeSettledAfterItsWait", {{"\x1b", 0ms}}, {key::escape}},
        DecoderCase{
            "SequenceAcrossReadsWithinTheWait", {{"\x1b[", 0ms}, {"1;5A", 29ms}}, {key::up}},
        DecoderCase{"LateTailWithinItsBoundIsDropped",
                    {{"\x1b", 0ms}, {"[A", 300ms}, {"x", 400ms}},
                    {key::escape, 'x'}},
        DecoderCase{"LateTailPastItsBoundIsTyped",
                    {{"\x1b", 0ms}, {"[A", 1100ms}},
                    {key::escape, '[', 'A'}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(KeyDecoder, DeadlineFollowsWhatIsHeld) {
    host::KeyDecoder decoder(host::decode_key, timing);
    EXPECT_FALSE(decoder.deadline());
    decoder.push(bytes_of("a\x1b"), 100ms);
    EXPECT_EQ(decoder.deadline(), 130ms);
    EXPECT_TRUE(decoder.ready(100ms));
    EXPECT_EQ(decoder.take(), 'a');
    // The held Escape does not delay the 'a' before it, but is itself not ready 1ms short of its
    // deadline.
    EXPECT_FALSE(decoder.ready(129ms));
    decoder.push(bytes_of("["), 120ms);
    EXPECT_EQ(decoder.deadline(), 130ms) << "the sequence began with its Escape";
    decoder.push(bytes_of("B"), 125ms);
    // The final byte completes the sequence at 125ms, so nothing is held and the key is ready
    // without waiting for 130ms.
    EXPECT_FALSE(decoder.deadline());
    EXPECT_TRUE(decoder.ready(125ms));
    EXPECT_EQ(decoder.take(), key::down);
}

} // namespace
