// pollwick.log: the exact start and end lines, what caller text may carry
// into them, many nodes appending at once, and a log that cannot be written.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/booths/files.h"
#include "door/orb.h"
#include "door/session/application.h"
#include "door/session/session_log.h"
#include "door/session/startup_message.h"
#include "host/clock.h"
#include "support/door_state.h"
#include "support/scratch.h"

namespace {

using std::chrono::seconds;

// Gives each test a scratch working directory, a clock that stands still until it is advanced, and
// a known caller and node in the door's globals. A log line is built from these and the process
// id, so whole lines can be compared exactly.
class SessionLog : public ::testing::Test {
    testing_support::SavedDoorState saved_state_; // first, so it goes after TearDown

  protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.path().empty());
        char here[4096];
        ASSERT_NE(::getcwd(here, sizeof here), nullptr);
        home_ = here;
        // The door opens its logs by relative name, so this keeps them in the scratch directory.
        // The old directory was saved just before, for TearDown.
        ASSERT_EQ(::chdir(scratch_.path().c_str()), 0);
        host::set_clock(&clock_);
        set_caller("Dee Caller", 1);
    }
    void TearDown() override {
        // The clock is a member of the fixture and dies with it, so the door must let go of the
        // pointer first.
        host::set_clock(nullptr);
        set_caller("", 1);
        ASSERT_EQ(::chdir(home_.c_str()), 0);
    }

    static void set_caller(std::string_view name, std::int16_t node) {
        // string_view::copy writes no terminator. The zeros laid down first supply it, and copying
        // at most size - 1 bytes keeps the last one intact when a name is too long.
        std::memset(OrbUserName, 0, sizeof OrbUserName);
        name.copy(OrbUserName, sizeof OrbUserName - 1);
        OrbNode = node;
    }
    // Gives an empty string when there is no log, which the tests use to show that nothing was
    // written.
    std::string log_text() const {
        std::ifstream in(scratch_ / std::string(door::session_log_name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Asked afresh on each call, since a forked child has another id than the test.
    static std::string pid() { return std::to_string(::getpid()); }

    testing_support::ScratchDirectory scratch_;
    host::FakeClock clock_{
        {.year = 1996, .month = 12, .day = 21, .day_of_week = 6, .hour = 6, .minute = 12}};

  private:
    std::string home_;
};

TEST_F(SessionLog, StartAndEndLinesHaveTheirExactShape) {
    set_caller("Dee Caller", 3);
    door::log_session_start("socket 5", "DOOR32.SYS comm type 2");
    // 28 minutes and 12 seconds take the stamp from 06:12:00 to 06:40:12; the five seconds further
    // down take it to 06:40:17.
    clock_.advance(seconds(28 * 60 + 12));
    door::log_session_end(door::end_reason::carrier_lost, 0);
    // An empty second argument leaves out the parentheses altogether.
    door::log_session_start("local", "");
    clock_.advance(seconds(5));
    door::log_session_end(door::end_reason::quit, 0);

    const std::string head = " node 3 pid " + pid() + " ";
    const std::string lines[] = {
        "06:12:00" + head + "start \"Dee Caller\" channel socket 5 (DOOR32.SYS comm type 2)",
        "06:40:12" + head + "end \"Dee Caller\" reason carrier lost exit 0",
        "06:40:12" + head + "start \"Dee Caller\" channel local",
        "06:40:17" + head + "end \"Dee Caller\" reason quit exit 0",
    };
    std::string expected;
    for (const std::string& line : lines) expected += "1996-12-21 " + line + "\n";
    EXPECT_EQ(log_text(), expected);
}

TEST_F(SessionLog, OneEndLinePerStartAndExistingLinesKept) {
    std::ofstream(scratch_ / std::string(door::session_log_name)) << "older line\n";
    door::log_session_start("stdio", "drop-file port 1");
    door::log_session_end(door::end_reason::sysop_ended, 0);
    // The session already has its end line, so this call must add nothing. The next start opens a
    // new session, which may write one again.
    door::log_session_end(door::end_reason::quit, 0); // the exit list's second try
    door::log_session_start("stdio", "drop-file port 1");
    door::log_session_end(door::end_reason::hangup_signal, 0);

    const std::string text = log_text();
    // rfind with position 0 can match only at the start, so this checks that the old line is still
    // first.
    EXPECT_EQ(text.rfind("older line\n", 0), 0u);
    EXPECT_NE(text.find("reason ended by the sysop exit 0\n"), std::string::npos);
    EXPECT_EQ(text.find("reason quit"), std::string::npos);
    EXPECT_NE(text.find("reason hang-up or termination signal exit 0\n"), std::string::npos);
    // The older line, two starts and two ends.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
}

// A start the door refuses leaves its reason where a sysop whose BBS gives
// the door no terminal can read it; before the door is armed (a reader
// that `pollwick check` runs) nothing is written.
TEST_F(SessionLog, ARefusedStartIsAnEndLineWithItsReason) {
    // The unarmed run comes first, so the log must still be empty after it and hold exactly one
    // line after the armed one.
    for (const bool armed : {false, true}) {
        // Output still in the buffer would be copied into the child by fork and could appear
        // twice.
        std::fflush(stdout);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Keeps the refusal's screen text out of the test's output. Exit code 2 tells a
            // failure here from the 1 that a refused start ends with.
            if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(2);
            if (armed) door::log_startup_failures();
            door::startup_failure("\xFE ERROR: A telnet caller needs libtelnet: %s!\a\a\n",
                                  "libtelnet.so.2: \"file\" too short");
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        // The leading marker, the "ERROR:" label, the final "!" and the bells of the screen
        // message are gone from the reason, while the quotes around "file" stay. The process id is
        // the child's, as the child wrote the line.
        const std::string expected =
            armed ? "1996-12-21 06:12:00 node 1 pid " + std::to_string(child) +
                        " end \"Dee Caller\" reason start refused: A telnet caller needs "
                        "libtelnet: libtelnet.so.2: \"file\" too short exit 1\n"
                  : "";
        EXPECT_EQ(log_text(), expected) << "armed " << armed;
    }
}

TEST_F(SessionLog, CallerTextCarriesNoControlBytes) {
    struct Case {
        const char* what;
        std::string name;
        std::string channel;
        std::string expected; // the line after the pid
    };
    // Each control byte becomes one "?", so CR LF gives two, and a double quote in the name
    // becomes an apostrophe. Code page 437 letters are converted instead: 0x81 becomes the UTF-8
    // pair C3 BC. The literals are split after \x9a and \x9C because the "b" of "ber" would
    // otherwise be read as a further hex digit.
    const std::vector<Case> cases = {
        {"escape sequence in the name", "Dee\x1b[2JCaller", "stdio",
         "start \"Dee?[2JCaller\" channel stdio (why)"},
        {"line break cannot forge a second line", "Dee\r\n1996-01-01 fake", "stdio",
         "start \"Dee??1996-01-01 fake\" channel stdio (why)"},
        {"quote cannot close the name early", "Dee\" channel local (", "stdio",
         "start \"Dee' channel local (\" channel stdio (why)"},
        {"delete and bell", "Dee\x7f\a", "stdio", "start \"Dee??\" channel stdio (why)"},
        {"code page 437 letters become UTF-8",
         "J\x81rgen \x9a"
         "ber",
         "stdio",
         "start \"J\xC3\xBCrgen \xC3\x9C"
         "ber\" channel stdio (why)"},
        {"channel text is cleaned too", "Dee", "serial /dev/tty\x1b]0;x\a",
         "start \"Dee\" channel serial /dev/tty?]0;x? (why)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a log of its own; before the first there may be no file to remove, hence
        // ENOENT.
        ASSERT_TRUE(::unlink(door::session_log_name.data()) == 0 || errno == ENOENT);
        set_caller(c.name, 1);
        door::log_session_start(c.channel, "why");
        EXPECT_EQ(log_text(), "1996-12-21 06:12:00 node 1 pid " + pid() + " " + c.expected + "\n");
    }
}

TEST_F(SessionLog, ManyNodesAppendingAtOnceNeverInterleave) {
    constexpr int nodes = 8;
    constexpr int sessions = 200;
    // Long lines make a torn write visible as a line that matches nothing.
    const std::string channel(150, 'c');
    std::vector<pid_t> children;
    for (int node = 1; node <= nodes; ++node) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child writes its 200 sessions and leaves through _exit, so it runs neither the
        // fixture's TearDown nor the rest of the tests. Its name is 70 copies of one letter, "B"
        // for node 1 up to "I" for node 8, so a mix of two nodes' lines would show.
        if (child == 0) {
            set_caller(std::string(70, static_cast<char>('A' + node)),
                       static_cast<std::int16_t>(node));
            for (int session = 0; session < sessions; ++session) {
                door::log_session_start(channel, "test");
                door::log_session_end(door::end_reason::quit, 0);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    // The log is complete only after the last child has ended, so all are waited for before it is
    // read.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::map<std::string, int> counts;
    std::istringstream lines(log_text());
    for (std::string line; std::getline(lines, line);) {
        // Everything after "pid N " depends only on the node.
        const std::size_t pid_at = line.find(" pid ");
        ASSERT_NE(pid_at, std::string::npos) << line;
        // Skips the five characters of " pid " and finds the space behind the number.
        const std::size_t after = line.find(' ', pid_at + 5);
        ASSERT_NE(after, std::string::npos) << line;
        // The date and time with their spaces take 20 characters. Dropping them and the process id
        // turns "1996-12-21 06:12:00 node 3 pid 4711 start ..." into "node 3 start ...", the same
        // key for all 200 starts of that node.
        ++counts[line.substr(20, pid_at - 20) + line.substr(after)];
    }
    // One start text and one end text for each of 8 nodes make 16 keys; a torn or mixed line would
    // add another. This comes before the lookups below because operator[] inserts missing keys.
    ASSERT_EQ(counts.size(), std::size_t{2 * nodes});
    for (int node = 1; node <= nodes; ++node) {
        const std::string name(70, static_cast<char>('A' + node));
        const std::string prefix = "node " + std::to_string(node);
        EXPECT_EQ((counts[prefix + " start \"" + name + "\" channel " + channel + " (test)"]),
                  sessions);
        EXPECT_EQ((counts[prefix + " end \"" + name + "\" reason quit exit 0"]), sessions);
    }
}

std::vector<std::string> log_failures;
// A plain function has no fixture to store into, so the messages gather in a variable outside the
// tests, which clear it before they count. The text is copied because the view need not outlive
// the call.
void keep_failure(std::string_view message) {
    log_failures.emplace_back(message);
}

// The session goes on; the sysop hears of it once, and never through the
// caller's channel or the door's errno.
TEST_F(SessionLog, AnUnwritableLogIsReportedOnceAndTheSessionGoesOn) {
    // Something that stands where the log should be: how to make it, the file type it must still
    // have afterwards, and the system's error text the report should end on.
    struct Case {
        const char* what;
        int (*make)(const char* path);
        mode_t kind;
        const char* error; // nullptr: not reported
    };
    // An ordinary open of a FIFO for writing waits for a reader, so a logger that did that would
    // hang the session here. The link's error is the text of ELOOP, which an open gives when told
    // not to follow a link.
    const Case cases[] = {
        {"a directory at the log's name", [](const char* p) { return ::mkdir(p, 0755); }, S_IFDIR,
         "Is a directory"},
        {"a FIFO nobody reads", [](const char* p) { return ::mkfifo(p, 0644); }, S_IFIFO, nullptr},
        {"a link to a file elsewhere", [](const char* p) { return ::symlink("elsewhere.log", p); },
         S_IFLNK, "Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char* path = door::session_log_name.data();
        ASSERT_EQ(c.make(path), 0);
        log_failures.clear();
        // A failure is reported once, yet the first and third cases each expect a report, so the
        // sink is installed anew for each.
        door::set_log_failure_sink(keep_failure);

        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // A marker value to find again after both calls. It is read back at once, before the
        // capture functions can change errno.
        errno = ERANGE;
        door::log_session_start("stdio", "drop-file port 1");
        door::log_session_end(door::end_reason::idle_limit, 0);
        const int kept_errno = errno;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(kept_errno, ERANGE);
        if (c.error) {
            // Both the start and the end line failed to be written, but only the first failure may
            // speak.
            ASSERT_EQ(log_failures.size(), 1u) << "once for both lines";
            EXPECT_EQ(log_failures[0], std::string(door::application().name) + ": cannot write " +
                                           path + " in " + scratch_.path() + ": " + c.error +
                                           "; the door's logs there are lost until it is fixed");
        } else {
            EXPECT_TRUE(log_failures.empty());
        }

        struct stat status {};
        // lstat looks at the link itself, where stat would follow it to a file that does not
        // exist.
        ASSERT_EQ(::lstat(path, &status), 0);
        EXPECT_EQ(status.st_mode & S_IFMT, c.kind);
        EXPECT_NE(::access("elsewhere.log", F_OK), 0); // nothing written through the link
        // rmdir succeeds only on an empty directory, so it also proves that nothing was put
        // inside. Either removal frees the name for the next case.
        if (c.kind == S_IFDIR)
            EXPECT_EQ(::rmdir(path), 0); // still empty
        else
            EXPECT_EQ(::unlink(path), 0);
    }
    door::set_log_failure_sink(nullptr);
}

// error.log shares the one report: the caller still reads "See ERROR.LOG".
TEST_F(SessionLog, AnUnwritableErrorLogIsReportedToo) {
    // A directory of that name makes opening the log for writing fail, even for root, whom file
    // permissions would not stop.
    ASSERT_EQ(::mkdir("error.log", 0755), 0);
    log_failures.clear();
    door::set_log_failure_sink(keep_failure);
    booths::log_error(booths::Code::append_vote, "Meetingb.vtd");
    ASSERT_EQ(log_failures.size(), 1u);
    EXPECT_NE(
        log_failures[0].find("cannot write error.log in " + scratch_.path() + ": Is a directory"),
        std::string::npos)
        << log_failures[0];
    // The text for the caller's screen stays the same although the log could not be written; only
    // the sink hears of that.
    EXPECT_STREQ(booths::screen_text(booths::Code::append_vote), "\nError.  See ERROR.LOG");
    door::set_log_failure_sink(nullptr);
}

// Without a sink the report goes to standard error (and syslog), once.
TEST_F(SessionLog, TheReportGoesToStandardErrorOnce) {
    door::set_log_failure_sink(nullptr);
    testing::internal::CaptureStderr();
    door::report_unwritable_log("error.log", EROFS);
    // Another log and another error, yet it must stay silent: the comparison below allows the
    // first message and nothing more.
    door::report_unwritable_log("pollwick.log", EACCES);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(door::application().name) + ": cannot write error.log in " +
                  scratch_.path() +
                  ": Read-only file system; the door's logs there are lost until it is fixed\n");
    door::set_log_failure_sink(nullptr);
}

// A file-size limit cuts the write short just as a full disk does.
TEST_F(SessionLog, ALineCutShortIsTakenBackOff) {
    std::ofstream(scratch_ / std::string(door::session_log_name)) << "older line\n";
    // The limit is set in a child because a lowered hard limit cannot be raised again without
    // privilege, and it would hamper the tests that follow.
    const pid_t node = ::fork();
    if (node == 0) {
        // Catches the child's report of the failed write, which would otherwise go to standard
        // error.
        door::set_log_failure_sink(keep_failure);
        ::signal(SIGXFSZ, SIG_IGN);
        // The old line takes 11 of these 20 bytes, so only 9 bytes of the new one fit. SIGXFSZ is
        // ignored above because its default action would kill the child on a write past the limit;
        // ignored, the write fails with an error the door can handle.
        const rlimit limit{20, 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        door::log_session_start("stdio", "");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(node, &status, 0), node);
    // The 9 bytes that did fit must be gone again, or the next session's line would be joined to a
    // fragment.
    EXPECT_EQ(log_text(), "older line\n");
}

} // namespace
