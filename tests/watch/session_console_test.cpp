// The session's console with a watcher on its socket: attach, frames only
// on change and at the watcher's pace, keys from both sides, refusals, and
// hostile input that ends only its own connection.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "door/orb.h"
#include "door/watch/protocol.h"
#include "door/watch/session_console.h"
#include "host/console.h"
#include "host/unixsock.h"
#include "support/scratch.h"

namespace {

using door::watch::Message;
using door::watch::Reader;
using door::watch::SessionConsole;
using door::watch::Type;

// A blank screen that differs from its siblings in the first cell alone, enough to tell which of
// several presented screens reached the watcher.
door::watch::Cells screen_with(char first) {
    door::watch::Cells cells{};
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = ' ';
        cells[i + 1] = 0x07;
    }
    cells[0] = static_cast<std::uint8_t>(first);
    return cells;
}

// The sysop's end, read without waiting: the session answers inside service().
struct Client {
    // Owns the connection, so a Client that goes out of scope is a watcher that has left.
    host::Fd fd;
    // Lives as long as the client, so a message that arrives in parts is completed by a later
    // take().
    Reader reader{door::watch::watcher_rules()};
    // Set only by take(), so a test must call that before it can see that the session hung up.
    bool closed = false;

    // A failed ASSERT returns from say() alone; the calling test is marked failed but runs on.
    void say(std::string_view bytes) const { ASSERT_TRUE(host::write_all(fd.get(), bytes)); }
    // Empties the socket first and then parses. Unlike read(2), a result of 0 here means nothing
    // is waiting now, and a negative one counts as closed.
    std::vector<Message> take() {
        std::array<std::uint8_t, 8192> bytes{};
        for (;;) {
            ssize_t got = host::receive_some(fd.get(), bytes);
            if (got < 0) closed = true;
            if (got <= 0) break;
            reader.push(std::span(bytes).first(static_cast<std::size_t>(got)));
        }
        std::vector<Message> messages;
        Message message;
        while (reader.next(message) == Reader::Status::message) messages.push_back(message);
        return messages;
    }
};

std::string text_of(const Message& message) {
    return {message.payload.begin(), message.payload.end()};
}

// Runs session and watcher in one thread: bytes written by one side wait in the socket until the
// other is called, so the order of calls in a test is the order of events.
class WatchedSession : public testing::Test {
  protected:
    void SetUp() override {
        // The tab is deliberate. Info fields are separated by tabs, so the session must send the
        // name as "Ada Lovelace" or the fields after it would shift.
        std::snprintf(OrbUserName, sizeof OrbUserName, "%s", "Ada\tLovelace");
        std::snprintf(OrbDoorName, sizeof OrbDoorName, "%s", "Voting");
        OrbNode = 3;
        // The 1 in the name is not this process's id; the info message still reports getpid().
        path = dir / "node3-1.sock";
        host::Fd listener = host::listen_unix(path);
        ASSERT_TRUE(listener);
        session = std::make_unique<SessionConsole>(local, std::move(listener), path, "stdio");
    }

    // The hello is written before service() runs, so one call can accept the connection and answer
    // it. The replies stay in the socket for take().
    Client connect(std::uint8_t wish = door::watch::wish_watch) {
        Client client{host::connect_unix(path)};
        EXPECT_TRUE(client.fd);
        client.say(door::watch::encode_hello(wish));
        session->service();
        return client;
    }

    void show(const door::watch::Cells& cells, host::Cursor cursor = {}) {
        session->present(cells, cursor);
    }

    testing_support::ScratchDirectory dir;
    std::string path;
    // Declared before the session, and so destroyed after it, because the session works on this
    // console until its end.
    host::FakeConsole local;
    std::unique_ptr<SessionConsole> session;
};

TEST_F(WatchedSession, AttachSendsTheWholeScreenThenOnlyChangesAtTheWatchersPace) {
    // Presented before anyone connects, so the attach has a screen to send.
    show(screen_with('A'), {2, 7, true});
    Client watcher = connect();
    std::vector<Message> got = watcher.take();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].type, Type::hello);
    EXPECT_EQ(got[0].payload, std::vector<std::uint8_t>{door::watch::protocol_version});
    EXPECT_EQ(got[1].type, Type::info);
    EXPECT_TRUE(
        text_of(got[1]).starts_with("3\t" + std::to_string(::getpid()) + "\tAda Lovelace\tstdio\t"))
        << text_of(got[1]);
    EXPECT_TRUE(text_of(got[1]).ends_with("\tVoting"));
    door::watch::Cells shown{};
    host::Cursor cursor;
    ASSERT_EQ(got[2].type, Type::frame);
    ASSERT_TRUE(door::watch::apply_frame(got[2].payload, shown, cursor));
    EXPECT_EQ(shown, screen_with('A'));
    EXPECT_EQ(cursor.row, 2);
    EXPECT_EQ(cursor.column, 7);

    // Two screens while the first frame is still unacknowledged. The local console gets both at
    // once, three presents with the one above, but the watcher gets nothing yet.
    show(screen_with('B'), {2, 7, true});
    show(screen_with('C'), {2, 8, true});
    EXPECT_TRUE(watcher.take().empty()) << "a frame before the last one was acknowledged";
    EXPECT_EQ(local.presents, 3);

    watcher.say(door::watch::encode(Type::ack));
    session->service();
    got = watcher.take();
    ASSERT_EQ(got.size(), 1u);
    // Applied on top of the 'A' screen, the last one this watcher was sent. Changes counted from
    // the skipped 'B' screen would not be a sound basis for it.
    ASSERT_TRUE(door::watch::apply_frame(got[0].payload, shown, cursor));
    EXPECT_EQ(shown, screen_with('C')) << "the latest screen, not the one in between";
    EXPECT_EQ(cursor.column, 8);

    // The acknowledgement allows a further frame, but the same cells and cursor give no reason to
    // send one.
    watcher.say(door::watch::encode(Type::ack));
    show(screen_with('C'), {2, 8, true});
    session->service();
    EXPECT_TRUE(watcher.take().empty()) << "a frame for an unchanged screen";
    EXPECT_FALSE(watcher.closed);
}

// No service() call follows the watcher's keys, so key_ready() and read_key() must fetch them from
// the socket themselves. Both keys come in one write and keep their order; the local key goes
// first although it was added later.
TEST_F(WatchedSession, KeysComeFromBothConsolesTheLocalOneFirst) {
    Client watcher = connect();
    watcher.say(door::watch::encode_key(321) + door::watch::encode_key('w'));
    local.keys = {'l'};
    EXPECT_TRUE(session->key_ready());
    EXPECT_EQ(session->read_key(), 'l');
    EXPECT_EQ(session->read_key(), 321);
    EXPECT_EQ(session->read_key(), 'w');
    EXPECT_FALSE(session->key_ready());
}

TEST_F(WatchedSession, BrokenMessagesEndOnlyThatConnection) {
    // An unknown type, a key code outside 1 to 511, a second hello after the handshake, and a
    // length of 0xFFFF with just 100 bytes behind it. The explicit size 3 keeps the zero bytes of
    // the first.
    for (const std::string& garbage : {std::string("X\0\0", 3), door::watch::encode_key(0),
                                       door::watch::encode(Type::hello, "\x01W"),
                                       std::string("K\xFF\xFF") + std::string(100, 'k')}) {
        Client watcher = connect();
        // Clears the attach messages; the take() after service() is the one that notices the
        // hang-up.
        watcher.take();
        watcher.say(garbage);
        session->service();
        watcher.take();
        EXPECT_TRUE(watcher.closed) << testing::PrintToString(garbage);
        EXPECT_FALSE(session->watched());
    }
    Client next = connect();
    EXPECT_EQ(next.take().size(), 3u) << "the session no longer takes watchers";
    EXPECT_TRUE(session->watched());
}

TEST_F(WatchedSession, ASecondWatcherIsRefusedAndTheFirstKeepsWatching) {
    Client first = connect();
    first.take();
    Client second = connect();
    std::vector<Message> got = second.take();
    // The hello and info come as usual, and the refusal stands where a frame would be. Both
    // clients belong to this process, so getpid() is also the first watcher's id.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].type, Type::refused);
    EXPECT_EQ(text_of(got[2]),
              "Node 3 is already watched by process " + std::to_string(::getpid()) + ".");
    EXPECT_TRUE(second.closed);
    first.say(door::watch::encode_key('k'));
    EXPECT_TRUE(session->key_ready());
    EXPECT_FALSE(first.closed);
}

TEST_F(WatchedSession, AnInfoQueryIsAnsweredAndClosed) {
    // A client that wishes for info alone gets two messages and a closed connection, and does not
    // occupy the watcher's place.
    Client who = connect(door::watch::wish_info);
    std::vector<Message> got = who.take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].type, Type::info);
    EXPECT_TRUE(who.closed);
    EXPECT_FALSE(session->watched());
}

TEST_F(WatchedSession, AnotherUserIsRefusedWhateverTheFileModes) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    // Opens the directory and the socket to everyone, so the other user can connect and the
    // refusal has to come from the session itself.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // 0: connected and refused; 1: not even connected; 2: answered.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
        host::Fd fd = host::connect_unix(path);
        if (!fd) ::_exit(1);
        if (!host::write_all(fd.get(), door::watch::encode_hello(door::watch::wish_watch)))
            ::_exit(0);
        std::uint8_t byte = 0;
        ::_exit(::read(fd.get(), &byte, 1) > 0 ? 2 : 0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    for (int tries = 0; tries < 10000 && ::waitpid(child, &status, WNOHANG) == 0; ++tries) {
        // The child blocks in read() until the session answers or hangs up, so the parent has to
        // keep serving it while it waits for the child to end.
        session->service();
        ::usleep(1000);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(session->watched());
}

TEST_F(WatchedSession, TheShellOfAWatchersAltDRunsOnTheWatchersSide) {
    Client watcher = connect();
    watcher.take();
    watcher.say(door::watch::encode_key(288));
    ASSERT_TRUE(session->key_ready());
    // Reading the key is what settles the side: the 288 came from the watcher, so the suspend(),
    // text and shell that follow go there and leave the local console alone.
    ASSERT_EQ(session->read_key(), 288);
    session->suspend();
    // Held back until run_remote_shell(), which sends it as the payload of the shell message.
    session->write_text("Type EXIT\n");
    // The watcher's shell: back once the session has asked for it.
    std::vector<Message> got;
    // run_remote_shell() waits for the watcher's answer, so the watcher needs its own thread. That
    // thread uses got and watcher by reference; the test must not touch them before join().
    std::thread shell([&] {
        while (got.empty() && !watcher.closed) {
            host::wait_readable(watcher.fd.get(), 10'000);
            got = watcher.take();
        }
        watcher.say(door::watch::encode(Type::back));
    });
    EXPECT_TRUE(session->run_remote_shell());
    shell.join();
    session->resume();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, Type::shell);
    EXPECT_EQ(text_of(got[0]), "Type EXIT\n");
    EXPECT_EQ(local.suspends, 0);
    EXPECT_EQ(local.written, "");

    // The same key from the local console turns it round: suspend() and the text reach that
    // console, and run_remote_shell() returns false.
    local.keys = {288};
    EXPECT_EQ(session->read_key(), 288);
    session->suspend();
    session->write_text("Type EXIT\n");
    EXPECT_FALSE(session->run_remote_shell()) << "the local sysop's shell is the door's";
    session->resume();
    EXPECT_EQ(local.suspends, 1);
    EXPECT_EQ(local.written, "Type EXIT\n");
}

TEST_F(WatchedSession, AWatcherGoneAfterItsAltDLeavesNoShellToTheDoor) {
    {
        Client watcher = connect();
        watcher.say(door::watch::encode_key(288));
        // The key is read while the watcher is still connected; the end of this block then closes
        // its socket before the shell is asked for.
        ASSERT_EQ(session->read_key(), 288);
    }
    session->suspend();
    session->write_text("Type EXIT\n");
    // True even though nobody is there to run a shell. False would tell the door to start its own,
    // for a key that was not pressed at its console.
    EXPECT_TRUE(session->run_remote_shell());
    session->resume();
    EXPECT_FALSE(session->watched());
    EXPECT_EQ(local.suspends, 0);
    EXPECT_EQ(local.resumes, 0);
}

TEST_F(WatchedSession, TheSocketGoesWithTheSession) {
    // Destroying the console is what removes the socket's file.
    session.reset();
    struct stat status {};
    EXPECT_NE(::lstat(path.c_str(), &status), 0);
}

TEST(SessionSocket, AStaleOneIsReplacedAndALiveOneKept) {
    testing_support::ScratchDirectory dir;
    const std::string path = dir / "node1-5.sock";
    // The returned descriptor is a temporary, closed at the end of this statement. Closing a Unix
    // socket does not delete its name.
    host::listen_unix(path); // closed at once, its file left behind as kill -9 leaves it
    EXPECT_TRUE(host::stale_socket(path));
    // Succeeds because the file found there has no listener any more; the second attempt below
    // meets a live one and fails.
    host::Fd live = host::listen_unix(path);
    ASSERT_TRUE(live);
    EXPECT_FALSE(host::stale_socket(path));
    EXPECT_FALSE(host::listen_unix(path));
    // Read straight after the failed call, before another one can change it.
    EXPECT_EQ(errno, EADDRINUSE);

    dir.write("plain", "x");
    EXPECT_FALSE(host::remove_socket(dir / "plain")) << "only a socket is ever removed";
    EXPECT_FALSE(host::stale_socket(dir / "plain"));
}

TEST(SessionsDirectory, IsMadePrivateAndNeverALink) {
    testing_support::ScratchDirectory dir;
    ASSERT_TRUE(host::make_private_directory(dir / "sessions"));
    struct stat status {};
    ASSERT_EQ(::stat((dir / "sessions").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // A directory that is already there and private is accepted, so a second session can use it.
    EXPECT_TRUE(host::make_private_directory(dir / "sessions"));
    // The link leads to a directory that was just accepted, so the refusal must come from looking
    // at the link itself and not at its target.
    ASSERT_EQ(::symlink((dir / "sessions").c_str(), (dir / "link").c_str()), 0);
    EXPECT_FALSE(host::make_private_directory(dir / "link"));
    dir.write("file", "x");
    EXPECT_FALSE(host::make_private_directory(dir / "file"));
}

} // namespace
