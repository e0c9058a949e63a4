/*
 * Checks key decoding at two levels: byte strings handed straight to the decoder, and bytes sent
 * through a pipe to a reader that has to wait for them. The decoder is stateless from the caller's
 * side: it answers partial or complete, with a key code and the number of bytes used, and two
 * tables hold the expected answers. The reader tests then cover what tables cannot: timing,
 * sequences split between writes, and the end of input.
 */
#include "host/keys.h"

#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

using host::Decoded;
using host::Match;
namespace key = host::key;

// The span only points at the caller's characters, so they must outlive it; the literals in the
// tables do.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// With idle set, no more bytes are expected: an unfinished sequence must settle as something
// instead of answering partial.
Decoded decode(std::string_view s, bool idle = false) {
    return host::decode_key(bytes_of(s), idle);
}

struct KeyCase {
    const char* name;
    std::string_view bytes;
    int key; // 0: swallowed
};

// Each is one whole key; every shorter prefix must ask for more bytes.
const KeyCase whole_keys[] = {
    {"xterm F1", "\x1bOP", key::f1},
    {"xterm F4", "\x1bOS", key::f1 + 3},
    {"xterm F5", "\x1b[15~", key::f1 + 4},
    {"xterm F6", "\x1b[17~", key::f1 + 5},
    {"xterm F9", "\x1b[20~", key::f1 + 8},
    {"xterm F10", "\x1b[21~", key::f10},
    {"xterm Up", "\x1b[A", key::up},
    {"xterm Down", "\x1b[B", key::down},
    {"xterm Right", "\x1b[C", key::right},
    {"xterm Left", "\x1b[D", key::left},
    {"application Up", "\x1bOA", key::up},
    {"application Left", "\x1bOD", key::left},
    {"xterm Home", "\x1b[H", key::home},
    {"xterm End", "\x1b[F", key::end},
    {"application Home", "\x1bOH", key::home},
    {"application End", "\x1bOF", key::end},
    {"Insert", "\x1b[2~", key::insert},
    {"Delete", "\x1b[3~", key::del},
    {"PgUp", "\x1b[5~", key::page_up},
    {"PgDn", "\x1b[6~", key::page_down},
    {"Shift+Tab", "\x1b[Z", key::back_tab},
    {"Ctrl+Up", "\x1b[1;5A", key::up},
    {"Shift+F1", "\x1b[1;2P", key::f1},
    {"old xterm Shift+F1", "\x1bO2P", key::f1},
    {"Ctrl+Delete", "\x1b[3;5~", key::del},
    {"Alt+F5", "\x1b[15;3~", key::f1 + 4},
    {"Linux F1", "\x1b[[A", key::f1},
    {"Linux F5", "\x1b[[E", key::f1 + 4},
    {"Linux and tmux Home", "\x1b[1~", key::home},
    {"Linux and tmux End", "\x1b[4~", key::end},
    {"tmux keypad 7", "\x1bOw", '7'},
    {"tmux keypad Enter", "\x1bOM", key::enter},
    {"rxvt F1", "\x1b[11~", key::f1},
    {"rxvt F4", "\x1b[14~", key::f1 + 3},
    {"rxvt Home", "\x1b[7~", key::home},
    {"rxvt End", "\x1b[8~", key::end},
    {"rxvt Shift+Up", "\x1b[a", key::up},
    {"rxvt Ctrl+Right", "\x1bOc", key::right},
    {"rxvt Shift+Insert", "\x1b[2$", key::insert},
    {"rxvt Ctrl+Delete", "\x1b[3^", key::del},
    {"rxvt Ctrl+Shift+PgUp", "\x1b[5@", key::page_up},
    {"Meta Up", "\x1b\x1b[A", key::up},
    {"Alt+D",
     "\x1b"
     "d",
     288},
    {"Alt+Shift+D",
     "\x1b"
     "D",
     288},
    {"Alt+Q", "\x1bq", key::extended + 0x10},
    {"Alt+M", "\x1bm", key::extended + 0x32},
    {"F11 swallowed", "\x1b[23~", 0},
    {"paste start swallowed", "\x1b[200~", 0},
    {"device attributes swallowed", "\x1b[?1;2c", 0},
    {"focus report swallowed", "\x1b[I", 0},
    {"unknown Linux key swallowed", "\x1b[[Z", 0},
    {"unknown keypad key swallowed", "\x1bOz", 0},
    {"letter", "a", 'a'},
    {"Ctrl+C", "\x03", 3},
    {"Tab", "\t", 9},
    {"Enter", "\r", key::enter},
    {"line feed", "\n", key::enter},
    {"Backspace as DEL", "\x7f", key::backspace},
    {"Backspace as BS", "\b", key::backspace},
    {"e acute", "\xc3\xa9", 0x82},
    {"no-break space", "\xc2\xa0", 0xFF},
    {"box line", "\xe2\x94\x80", 0xC4},
    {"euro has no glyph", "\xe2\x82\xac", 0},
    {"emoji has no glyph", "\xf0\x9f\x98\x80", 0},
};

TEST(KeyDecoder, WholeKeysAndEveryPrefix) {
    for (const KeyCase& c : whole_keys) {
        // Starts at one byte, so single-byte keys have no prefix to try. For xterm F5 the prefixes
        // run from ESC alone to ESC [15, and settling on any of them would split the key.
        for (std::size_t n = 1; n < c.bytes.size(); ++n)
            EXPECT_EQ(decode(c.bytes.substr(0, n)).match, Match::partial)
                << c.name << ", " << n << " bytes";
        Decoded d = decode(c.bytes);
        EXPECT_EQ(d.match, Match::complete) << c.name;
        EXPECT_EQ(d.key, c.key) << c.name;
        // Swallowed keys must report their full length too. If F11 used fewer than its five bytes,
        // the rest, such as 3~, would come out as typed characters.
        EXPECT_EQ(d.used, c.bytes.size()) << c.name;
    }
}

// The matcher knows escape sequences only. Alt+letter, a doubled ESC and UTF-8 give none here,
// though decode_key makes keys of them or waits, so that work lies outside the matcher.
TEST(KeyDecoder, MatcherLeavesOtherBytesAlone) {
    for (std::string_view s : {"a",
                               "\x1b"
                               "d",
                               "\x1b\x1b", "\xc3\xa9"})
        EXPECT_EQ(host::match_sequence(bytes_of(s)).match, Match::none) << s;
    EXPECT_EQ(host::match_sequence(bytes_of("\x1b[1;5")).match, Match::partial);
}

struct PrefixCase {
    const char* name;
    std::string_view bytes;
    bool idle;
    Match match;
    int key;
    // Zero while partial, as nothing may be dropped yet. Otherwise it counts the first key alone:
    // CR LF x uses 2, and a settled ESC ESC uses 1, leaving the second ESC for the next call.
    std::size_t used;
};

// Only the first key of the bytes counts.
const PrefixCase first_keys[] = {
    {"ESC alone waits", "\x1b", false, Match::partial, 0, 0},
    {"ESC alone settles", "\x1b", true, Match::complete, key::escape, 1},
    {"ESC O settles as Alt+O", "\x1bO", true, Match::complete, key::extended + 0x18, 2},
    {"unfinished CSI swallowed", "\x1b[", true, Match::complete, 0, 2},
    {"unfinished parameters swallowed", "\x1b[1;", true, Match::complete, 0, 4},
    {"ESC ESC waits", "\x1b\x1b", false, Match::partial, 0, 0},
    {"ESC ESC settles one at a time", "\x1b\x1b", true, Match::complete, key::escape, 1},
    {"ESC then a digit",
     "\x1b"
     "1",
     false, Match::complete, key::escape, 1},
    {"ESC then Enter", "\x1b\r", false, Match::complete, key::escape, 1},
    {"sequence broken by a control", "\x1b[1\x01", false, Match::complete, 0, 3},
    {"endless parameters cut off", "\x1b[11111111111111111111111111111111111", false,
     Match::complete, 0, 32},
    {"CR LF is one Enter", "\r\nx", false, Match::complete, key::enter, 2},
    {"LF CR is two", "\n\r", false, Match::complete, key::enter, 1},
    {"NUL dropped", std::string_view("\0a", 2), false, Match::complete, 0, 1},
    {"half a UTF-8 character waits", "\xc3", false, Match::partial, 0, 0},
    {"half a UTF-8 character settles", "\xc3", true, Match::complete, 0, 1},
    {"UTF-8 lead before ASCII",
     "\xc3"
     "A",
     false, Match::complete, 0, 1},
    {"stray continuation",
     "\x80"
     "A",
     false, Match::complete, 0, 1},
    {"overlong slash", "\xc0\xaf", false, Match::complete, 0, 1},
    {"overlong three bytes", "\xe0\x80\x80", false, Match::complete, 0, 1},
    {"surrogate", "\xed\xa0\x80", false, Match::complete, 0, 1},
    {"past U+10FFFF", "\xf4\x90\x80\x80", false, Match::complete, 0, 1},
    {"invalid lead", "\xff", false, Match::complete, 0, 1},
    {"nothing yet", "", false, Match::partial, 0, 0},
};

TEST(KeyDecoder, FirstKey) {
    for (const PrefixCase& c : first_keys) {
        Decoded d = decode(c.bytes, c.idle);
        EXPECT_EQ(d.match, c.match) << c.name;
        EXPECT_EQ(d.key, c.key) << c.name;
        EXPECT_EQ(d.used, c.used) << c.name;
    }
}

// The codes follow keyboard rows, not the alphabet. Ten letters from q to p take 0x10 to 0x19,
// nine from a start at 0x1E, and seven from z run from 0x2C to 0x32. Hence indexes 9, 10 and 19
// are the row edges p, a and z.
TEST(KeyDecoder, AltLetterCoversTheAlphabet) {
    const std::string_view keyboard_order = "qwertyuiopasdfghjklzxcvbnm";
    std::vector<int> codes;
    for (char c : keyboard_order) codes.push_back(key::alt_letter(static_cast<std::uint8_t>(c)));
    EXPECT_EQ(codes.front(), key::extended + 0x10);
    EXPECT_EQ(codes[9], key::extended + 0x19);  // P
    EXPECT_EQ(codes[10], key::extended + 0x1E); // A
    EXPECT_EQ(codes[19], key::extended + 0x2C); // Z
    EXPECT_EQ(codes.back(), key::extended + 0x32);
    EXPECT_EQ(key::alt_letter('['), 0);
    EXPECT_EQ(key::alt_letter('1'), 0);
}

class Pipe {
  public:
    Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
    ~Pipe() {
        close_write();
        ::close(fds_[0]);
    }
    int read_end() const { return fds_[0]; }
    void write(std::string_view s) {
        ASSERT_EQ(::write(fds_[1], s.data(), s.size()), ssize_t(s.size()));
    }
    void close_write() {
        // The destructor calls this again, so the -1 below keeps a test that closed early from
        // closing the same number twice, by which time it could belong to another descriptor.
        if (fds_[1] >= 0) ::close(fds_[1]);
        fds_[1] = -1;
    }

  private:
    int fds_[2] = {-1, -1};
};

// Stops on key_ready, not on a zero key. For an unfinished sequence that call is also where the
// reader waits for more bytes or lets them settle.
std::vector<int> drain(host::KeyReader& reader) {
    std::vector<int> keys;
    while (reader.key_ready()) keys.push_back(reader.take_key());
    return keys;
}

TEST(KeyReader, DecodesAStreamAndSwallowsUnknownSequences) {
    Pipe pipe;
    host::KeyReader reader(pipe.read_end());
    // The literal is split before d because d is a hex digit and would be read as part of the \x1b
    // escape. F11 sits in the middle and must leave no entry in the result.
    pipe.write("a\x1b[Ab\x1bOP\r\n\x1b[23~\xc3\xa9\x1b"
               "d");
    EXPECT_EQ(drain(reader), (std::vector<int>{'a', key::up, 'b', key::f1, key::enter, 0x82, 288}));
    // An empty pipe whose write end is still open means no key for now, which must not be confused
    // with closed input.
    EXPECT_EQ(reader.take_key(), 0);
    EXPECT_FALSE(reader.closed());
}

TEST(KeyReader, LoneEscapeAfterAShortWait) {
    Pipe pipe;
    host::KeyReader reader(pipe.read_end(), host::Millis{1});
    pipe.write("\x1b");
    EXPECT_EQ(drain(reader), (std::vector<int>{key::escape}));
    // Two ESCs could begin a Meta sequence such as Meta Up, so they wait as well, then settle as
    // two separate keys.
    pipe.write("\x1b\x1b");
    EXPECT_EQ(drain(reader), (std::vector<int>{key::escape, key::escape}));
}

// The rest of the sequence arrives while the reader waits for it.
TEST(KeyReader, SequenceSplitAcrossReads) {
    Pipe pipe;
    // The wait is long so that a slow thread still delivers in time. Settling early would swallow
    // ESC [1 and turn ;5A into three typed characters.
    host::KeyReader reader(pipe.read_end(), host::Millis{10'000});
    pipe.write("\x1b[1");
    std::thread rest([&pipe] { pipe.write(";5A"); });
    EXPECT_EQ(drain(reader), (std::vector<int>{key::up}));
    rest.join();
}

TEST(KeyReader, EndOfInputSettlesAndCloses) {
    Pipe pipe;
    host::KeyReader reader(pipe.read_end(), host::Millis{10'000});
    pipe.write("x\x1b");
    // Closing the write end gives the reader end of file, after which nothing can complete the
    // pending ESC.
    pipe.close_write();
    EXPECT_EQ(drain(reader), (std::vector<int>{'x', key::escape}));
    EXPECT_TRUE(reader.closed());
    EXPECT_FALSE(reader.key_ready());
}

} // namespace
