// A CR LF Enter from the sysop's terminal is one key even when its LF
// arrives in a later read than its CR.
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/keys.h"

namespace {

namespace key = host::key;

struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<int> keys;
};

// 127 letters, then Enter and q: the CR fills the reader's 128-byte buffer.
std::vector<int> long_line_keys() {
    std::vector<int> keys(127, 'z');
    keys.push_back(key::enter);
    keys.push_back('q');
    return keys;
}

const Case cases[] = {
    {"CrThenLf", {"a\r", "\nb"}, {'a', key::enter, 'b'}},
    {"CrThenCrLf", {"\r", "\r\n"}, {key::enter, key::enter}},
    {"CrThenOtherByteThenLf", {"\r", "x\n"}, {key::enter, 'x', key::enter}},
    {"LfAloneAfterAWholeEnter", {"\r\n", "\n"}, {key::enter, key::enter}},
    {"CrLfAcrossTheBuffersEdgeInOneWrite", {std::string(127, 'z') + "\r\nq"}, long_line_keys()},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class KeyReaderEnter : public ::testing::TestWithParam<Case> {};

TEST_P(KeyReaderEnter, CrLfSplitAcrossReadsIsOneEnter) {
    const Case& c = GetParam();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<int> keys;
    {
        host::KeyReader reader(fds[0], host::Millis{0});
        for (const std::string& piece : c.reads) {
            ASSERT_EQ(::write(fds[1], piece.data(), piece.size()), ssize_t(piece.size()));
            while (int k = reader.take_key()) keys.push_back(k);
        }
    }
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(keys, c.keys);
}

INSTANTIATE_TEST_SUITE_P(Reads, KeyReaderEnter, ::testing::ValuesIn(cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
