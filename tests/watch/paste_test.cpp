// A watcher's paste: however long, every key reaches the door, in order;
// the watcher waits on its socket while the door catches up.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>

#include "door/orb.h"
#include "door/watch/protocol.h"
#include "door/watch/session_console.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/unixsock.h"
#include "support/scratch.h"

namespace {

using door::watch::SessionConsole;

TEST(WatcherPaste, EveryKeyArrivesInOrder) {
    testing_support::ScratchDirectory dir;
    const std::string path = dir / "node3-1.sock";
    host::Fd listener = host::listen_unix(path);
    ASSERT_TRUE(listener);
    host::FakeConsole local;
    SessionConsole session(local, std::move(listener), path, "stdio");
    host::Fd watcher = host::connect_unix(path);
    ASSERT_TRUE(watcher);
    ASSERT_TRUE(host::write_all(watcher.get(), door::watch::encode_hello(door::watch::wish_watch)));
    session.service();
    ASSERT_TRUE(session.watched());

    // 300 keys once lost all but 65; 100,000 are more than the socket holds.
    for (const int pasted : {300, 100'000}) {
        SCOPED_TRACE(pasted);
        auto key_at = [](int i) { return 'a' + i % 26; };
        std::thread paste([&] {
            std::string bytes;
            for (int i = 0; i < pasted; ++i) bytes += door::watch::encode_key(key_at(i));
            EXPECT_TRUE(host::write_all(watcher.get(), bytes));
        });
        int received = 0, wrong = 0;
        // A key lost would leave the door waiting: give up after a while.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (received < pasted && std::chrono::steady_clock::now() < give_up) {
            if (!session.key_ready()) {
                host::clock().wait_for_input(host::Millis{100});
                continue;
            }
            if (session.read_key() != key_at(received++)) ++wrong;
        }
        if (received < pasted) ::shutdown(watcher.get(), SHUT_WR); // a blocked writer gives up
        paste.join();
        EXPECT_EQ(received, pasted);
        EXPECT_EQ(wrong, 0);
        EXPECT_FALSE(session.key_ready());
        EXPECT_TRUE(session.watched());
    }
}

} // namespace
