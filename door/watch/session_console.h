#pragma once
// The session's side of the sysop's watchers: a socket in the sessions
// directory, and a console that is the local one plus at most one attached
// watcher. Both show the same screen and either may press the sysop's keys.
#include <array>
#include <deque>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "door/watch/protocol.h"
#include "host/console.h"
#include "host/fd.h"

namespace door::watch {

// Starts listening in directory (made mode 0700 if missing) and installs
// the session console over the current one. Without a usable directory or
// socket the session simply runs without one.
void start_watch_point(const std::string& directory, std::string channel);
// Closes the socket, removes its file and puts the local console back.
void stop_watch_point();

class SessionConsole final : public host::Console {
  public:
    // path is removed again when the console goes.
    SessionConsole(host::Console& local, host::Fd listener, std::string path, std::string channel);
    ~SessionConsole() override;
    SessionConsole(const SessionConsole&) = delete;
    SessionConsole& operator=(const SessionConsole&) = delete;

    void present(host::ScreenCells cells, host::Cursor cursor) override;
    bool key_ready() override;
    int read_key() override;
    void bell() override;
    void suspend() override;
    void resume() override;
    void write_text(std::string_view text) override;
    int input_fd() const override { return local_.input_fd(); }
    bool run_remote_shell() override;

    bool watched() const { return static_cast<bool>(watcher_.fd); }
    // Accepts connections and reads what watchers sent, without waiting.
    void service();

  private:
    struct Connection {
        host::Fd fd;
        Reader reader{session_rules()};
        std::string unsent;
        pid_t pid = 0;
        bool heard = true; // its socket is among the watched descriptors
    };

    void accept_connections();
    void serve_connections();
    void admit(host::Fd fd, pid_t pid);
    void serve_pending(Connection& pending);
    void greet(Connection& pending, const Message& hello);
    void serve_watcher();
    void on_watcher_message(const Message& message);
    // Reads into the connection's reader; false at its end or on an error.
    bool receive(Connection& connection);
    // One read: the bytes taken, 0 for none waiting, -1 at the end or on an error.
    ssize_t receive_once(Connection& connection);
    bool send(Connection& connection, std::string_view bytes);
    void close(Connection& connection);
    void send_frame_if_due();
    std::string info_line() const;

    host::Console& local_;
    host::Fd listener_;
    std::string path_, channel_;
    std::array<Connection, 2> pending_;
    Connection watcher_;
    std::deque<int> keys_;
    Cells current_{}, sent_{};
    host::Cursor cursor_, sent_cursor_;
    bool frame_in_flight_ = false;
    bool remote_active_ = false; // the last key came from the watcher
    bool remote_suspended_ = false, shell_back_ = false;
    std::string shell_text_;
};

} // namespace door::watch
