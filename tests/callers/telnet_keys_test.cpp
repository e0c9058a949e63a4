// The caller's keys on a telnet socket: decoded after telnet and the
// line-end rule, whatever lies between a sequence's bytes on the wire.
#include <string>
#include <vector>

#include "door/comm/caller_key_queue.h"
#include "door/comm/caller_keys.h"
#include "door/comm/charset.h"
#include "door/comm/telnet_comm.h"
#include "host/cp437.h"
#include "remote/remote_fixture.h"
#include "support/fake_comm_driver.h"
#include "support/telnet_bytes.h"

namespace callers_test {
namespace {

using namespace std::string_literals;
namespace ck = door::caller_keys;

class TelnetCaller : public remote_test::RemoteSession {
  protected:
    void SetUp() override {
        RemoteSession::SetUp();
        // The channel has to exist before OrbCommOpen, because the driver's lambda takes the
        // door's end of it when the port is opened.
        channel = remote_test::make_channel(remote_test::Kind::stream_socket);
        door::set_comm_driver(&driver_);
        OrbBaudRate = 38400;
        OrbCommOpen(1);
        ASSERT_EQ(port_open, 1);
    }
    // Returns only the keys that are complete now; the start of a split sequence stays held until
    // the next call.
    std::vector<int> keys() {
        std::vector<int> got;
        while (door::caller_key_waiting()) got.push_back(door::take_caller_key());
        return got;
    }

  private:
    testing_support::FakeCommDriver<> driver_{
        true, [this](int) { return door::open_socket_line(channel.door_in.get(), true); }};
};

TEST_F(TelnetCaller, KeysSurviveCommandsAndLineEndsAtEverySplit) {
    using telnet::iac;
    // The telnet command inside a sequence must vanish without breaking it, so ESC [ IAC NOP A is
    // still up. CR LF and CR NUL each count as one Enter, 13. The s suffix keeps the NUL in the
    // string.
    const struct {
        std::string wire;
        std::vector<int> keys;
    } cases[] = {
        {"\x1b["s + iac + telnet::nop + "A", {ck::up}},
        {"\x1b[3"s + iac + telnet::nop + "~x", {ck::del, 'x'}},
        {"a\x1b[B\r\nb\x1bOD\r\0"s, {'a', ck::down, 13, 'b', ck::left, 13}},
    };
    for (const auto& c : cases) {
        for (std::size_t split = 0; split <= c.wire.size(); ++split) {
            type(c.wire.substr(0, split));
            std::vector<int> got = keys();
            type(c.wire.substr(split));
            for (int key : keys()) got.push_back(key);
            type(".");
            // Only the first key is taken, so a stray line feed or NUL left from the case would
            // show up here in place of the full stop.
            got.push_back(keys().at(0));
            std::vector<int> expected = c.keys;
            expected.push_back('.');
            EXPECT_EQ(got, expected) << "split after " << split << " bytes";
        }
    }
}

// The door's output on a telnet line passes the caller's character set
// first, then the codec, behind the offers made at open: a code page 437
// caller's terminal gets no C1 opener, and every 0xFF goes out doubled.
TEST_F(TelnetCaller, OutputIsInTheCallersCharacterSetThenFramed) {
    const std::string door_sent = "\x9B\xFF"
                                  "a";
    OrbPuts(door_sent.c_str());
    door::flush_comm_output();
    const std::string offers =
        telnet::command(telnet::will, telnet::echo) + telnet::command(telnet::will, telnet::sga);
    EXPECT_EQ(received(), offers + host::cp437_ascii_letter(0x9B) +
                              "\xFF\xFF"
                              "a");
    door::set_caller_charset(door::Charset::utf8);
    OrbPuts(door_sent.c_str());
    OrbCommPutch(0xFF);
    door::flush_comm_output();
    EXPECT_EQ(received(), "\xC2\xA2\xC2\xA0"
                          "a\xC2\xA0");
    door::set_caller_charset(door::Charset::cp437);
}

} // namespace
} // namespace callers_test
