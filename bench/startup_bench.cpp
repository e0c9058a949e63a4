// How long the door takes to start: a small menu screen (4 KB) to a
// headless caller on a socket pair, beside cat of the same file into the
// same kind of socket pair, both started for each round, timed from the
// fork that execs them and read the same way. Three figures: exec to the caller's first byte,
// exec to its last byte, and the program's load alone (`pollwick
// --version` against `cat /dev/null`, fork to exit).
//
//     startup_bench [rounds, default 201]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/output_bench.h"

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Fork to exit of a program whose output goes to /dev/null.
double exit_run(const char* program, const char* argument) {
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDOUT_FILENO);
        ::execlp(program, program, argument, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::waitpid(pid, nullptr, 0);
    return milliseconds(Clock::now() - start);
}

// cat of the file into a socket pair, read as door_run reads the door: on
// this thread, after the fork, until the end of file.
bench::Run cat_run(const std::string& path) {
    bench::Channel channel = bench::make_channel(bench::Kind::stream_socket);
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(channel.door_end, STDOUT_FILENO);
        ::execlp("cat", "cat", path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    bench::close_fd(channel.door_end);
    const bench::Received received = bench::drain(channel.caller_in, {});
    ::waitpid(pid, nullptr, 0);
    bench::close_all(channel);
    const auto end = received.bytes ? received.last : Clock::now();
    return {std::chrono::duration<double>(end - start).count(), received};
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 201;
    ::signal(SIGPIPE, SIG_IGN);
    std::string scratch =
        (std::filesystem::temp_directory_path() / "pollwick-startup-XXXXXX").string();
    if (!::mkdtemp(scratch.data())) return 1;
    const std::filesystem::path directory = scratch;
    const std::string screen = bench::ansi_screen(4000);
    bench::prepare_directory(directory, screen);
    const std::string path = (directory / "menu.scr").string();
    const bench::Variant headless{bench::Kind::stream_socket, bench::Onlooker::none, false};

    bench::Samples door_first, cat_first, door_last, cat_last, door_load, cat_load;
    for (int i = 0; i < rounds; ++i) {
        const bench::Run door = bench::door_run(headless, directory);
        const bench::Run cat = cat_run(path);
        if (door.received.bytes < screen.size()) {
            std::fprintf(stderr, "the door sent only %zu bytes\n", door.received.bytes);
            std::filesystem::remove_all(directory);
            return 1;
        }
        // Each run is timed from the fork to the last byte; the first byte
        // came that much earlier.
        const double door_ms = door.seconds * 1e3;
        const double cat_ms = cat.seconds * 1e3;
        door_last.add(door_ms);
        cat_last.add(cat_ms);
        door_first.add(door_ms - milliseconds(door.received.last - door.received.first));
        cat_first.add(cat_ms - milliseconds(cat.received.last - cat.received.first));
        door_load.add(exit_run(POLLWICK_BINARY, "--version"));
        cat_load.add(exit_run("cat", "/dev/null"));
    }
    std::filesystem::remove_all(directory);
    bench::report("A 4 KB menu to a headless caller on a socket pair, exec to the first byte", "ms",
                  door_first, "cat of the same file", cat_first, true);
    bench::report("The same, exec to the last byte", "ms", door_last, "cat of the same file",
                  cat_last, true);
    bench::report("The program's load alone, fork to exit (pollwick --version)", "ms", door_load,
                  "cat /dev/null", cat_load, true);
    return 0;
}
