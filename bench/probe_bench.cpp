// How long a telnet caller on a TCP socket waits for the menu, where the
// door speaks telnet itself: a client whose terminal never answers the
// character-set probe, and one that answers it as a UTF-8 terminal, beside
// the same door told the character set (no probe at all), in the same run.
// The client answers the door's telnet offers at once, as telnet clients
// do. Each figure runs from the door's fork to the menu's prompt.
//
//     probe_bench [rounds, default 10]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ratio.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int handle = 5;

enum class Terminal { silent, utf8, not_asked };

// A connected pair of TCP sockets on the loopback interface.
bool tcp_pair(int& door_end, int& client_end) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bool ok = ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
              ::listen(listener, 1) == 0 &&
              ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    client_end = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ok = ok && ::connect(client_end, reinterpret_cast<sockaddr*>(&address), size) == 0;
    door_end = ok ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    ::close(listener);
    return door_end >= 0;
}

// The client's side until the prompt: telnet offers answered, cursor
// reports sent as the terminal would. Milliseconds from fork, or -1.
double client(int fd, Terminal terminal, Clock::time_point forked) {
    std::string seen;
    std::size_t next_ask = 0;
    int asked = 0;
    bool answered_offers = false;
    const auto give_up = forked + std::chrono::seconds(10);
    char buffer[8192];
    while (seen.find("Your Choice") == std::string::npos) {
        if (Clock::now() >= give_up) return -1;
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 100) <= 0) continue;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) return -1;
        seen.append(buffer, static_cast<std::size_t>(got));
        std::string reply;
        if (!answered_offers && seen.find("\xFF\xFB\x03") != std::string::npos) {
            answered_offers = true;
            reply += "\xFF\xFD\x01\xFF\xFD\x03"; // DO ECHO, DO SUPPRESS-GO-AHEAD
        }
        // The cursor at row 1, column 1; after the probe character one further on.
        for (std::size_t at = seen.find("\x1B[6n", next_ask); at != std::string::npos;
             at = seen.find("\x1B[6n", next_ask)) {
            next_ask = at + 1;
            if (terminal == Terminal::utf8) reply += "\x1B[1;" + std::to_string(++asked) + "R";
        }
        if (!reply.empty() && ::write(fd, reply.data(), reply.size()) < 0) return -1;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - forked).count();
}

double to_menu(const std::string& directory, Terminal terminal) {
    int door_end = -1, client_end = -1;
    if (!tcp_pair(door_end, client_end)) return -1;
    const auto forked = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd : {0, 1, 2}) ::dup2(null, fd);
        ::dup2(door_end, handle);
        ::fcntl(handle, F_SETFD, 0); // dup2 onto itself keeps close-on-exec
        if (::chdir(directory.c_str()) != 0) ::_exit(127);
        const char* charset = terminal == Terminal::not_asked ? "cp437" : "auto";
        ::execl(POLLWICK_BINARY, POLLWICK_BINARY, "--socket", "5", "--charset", charset, "door.cfg",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(door_end);
    const double ms = client(client_end, terminal, forked);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(client_end);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    ::signal(SIGPIPE, SIG_IGN);
    std::string directory =
        (std::filesystem::temp_directory_path() / "pollwick-probe-XXXXXX").string();
    if (!::mkdtemp(directory.data())) return 1;
    std::ofstream(directory + "/door.cfg") << "DOOR32\n" << directory << "\nBench BBS\nSysop\n0\n";
    std::ofstream(directory + "/DOOR32.SYS")
        << "2\r\n5\r\n38400\r\nMystic BBS 1.12\r\n7\r\nBench Caller\r\nBench Caller\r\n30\r\n60\r\n"
           "1\r\n1\r\n";

    // The three in turns, so all see the same load.
    bench::Samples silent, utf8, anchor;
    int code = 0;
    for (int round = 0; round < rounds; ++round) {
        for (auto [terminal, samples] :
             {std::pair{Terminal::silent, &silent}, std::pair{Terminal::utf8, &utf8},
              std::pair{Terminal::not_asked, &anchor}}) {
            const double ms = to_menu(directory, terminal);
            if (ms < 0) {
                std::fprintf(stderr, "the door did not reach its menu\n");
                code = 1;
                continue;
            }
            samples->add(ms);
        }
    }
    bench::report("telnet caller whose terminal never answers the probe: fork to menu, ms", "ms",
                  silent, "the same door with --charset cp437", anchor, true);
    bench::report("telnet caller with a UTF-8 terminal that answers: fork to menu, ms", "ms", utf8,
                  "the same door with --charset cp437", anchor, true);
    std::filesystem::remove_all(directory);
    return code;
}
