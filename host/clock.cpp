#include "host/clock.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <span>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "host/signals.h"

namespace host {
namespace {

// A few descriptors at most (the sysop's keyboard, the caller's channel, a
// receive doorbell), each with what the last wait saw on it. Kept trivially
// destructible, so descriptors closed by other objects' destructors at exit
// can still be taken off it.
//
// Beside the list, an epoll set of the same descriptors, the hang-up
// doorbell and an alarm (a timer descriptor) for the waits' limits, made at
// the first wait and kept for the program (the exit closes them, as it does
// the doorbell): a wait is then one call with nothing to set up. The alarm
// is set again only when it would ring after the limit or has rung: keys
// typed back to back push a limit on by microseconds each, and a wait that
// the alarm ends early goes on to its own limit. A descriptor epoll refuses
// (a regular file, a closed one) sends the waits back to poll, which answers
// for it, until it is taken off. A forked child makes a set of its own: it
// would otherwise share the parent's, alarm and all.
struct WatchList {
    static constexpr std::size_t most = 8;
    static constexpr std::size_t none = most;
    std::array<int, most> fds{};
    std::array<bool, most> quiet{};
    std::array<bool, most> in_set{};
    std::size_t count = 0;
    int epoll = -1;
    int bell = -1;  // the doorbell as the set holds it
    int alarm = -1; // -1: the waits give epoll_wait their limit
    bool alarm_set = false;
    std::int64_t alarm_at = 0; // nanoseconds of CLOCK_MONOTONIC

    std::span<const int> all() const { return std::span(fds).first(count); }
    std::size_t find(int fd) const {
        for (std::size_t i = 0; i < count; ++i)
            if (fds[i] == fd) return i;
        return none;
    }
    // Watching a listed descriptor again enters it again: its number may
    // have been closed and reused since.
    void add(int fd) {
        std::size_t at = find(fd);
        if (at == none) {
            if (count == fds.size()) return;
            at = count++;
            fds[at] = fd;
            quiet[at] = false;
            in_set[at] = false;
        }
        if (epoll >= 0) enter(at);
    }
    void remove(int fd) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (fds[i] == fd) {
                if (in_set[i]) leave(fd);
                continue;
            }
            fds[kept] = fds[i];
            in_set[kept] = in_set[i];
            quiet[kept++] = quiet[i];
        }
        count = kept;
    }
    void saw(std::span<const pollfd> polled) {
        for (std::size_t i = 0; i < count; ++i) quiet[i] = polled[i].revents == 0;
    }
    void forget() { quiet.fill(false); }
    bool take_quiet(int fd) {
        const std::size_t at = find(fd);
        return at != none && std::exchange(quiet[at], false);
    }
    bool quiet_now(int fd) const {
        const std::size_t at = find(fd);
        return at != none && quiet[at];
    }

    // True when one epoll_wait can stand for a poll of every descriptor.
    bool set_ready(int doorbell) {
        if (epoll < 0 && !open_set()) return false;
        if (doorbell != bell) {
            if (bell >= 0) leave(bell);
            bell = enter_fd(doorbell) ? doorbell : -1;
            if (bell != doorbell) return false;
        }
        return std::all_of(in_set.begin(), in_set.begin() + static_cast<std::ptrdiff_t>(count),
                           [](bool entered) { return entered; });
    }
    struct Seen {
        bool input = false; // a watched descriptor or the doorbell
        bool bell = false;
        bool alarm = false;
    };
    // What the set reported: every descriptor it did not name was quiet.
    // One it names but the list has not (closed without being taken off,
    // its file still open elsewhere) would end every wait: the set is made
    // afresh at the next wait.
    Seen saw(std::span<const epoll_event> events) {
        Seen seen;
        quiet.fill(true);
        for (const epoll_event& event : events) {
            const int fd = event.data.fd;
            const std::size_t at = find(fd);
            if (at != none)
                quiet[at] = false;
            else if (fd == bell)
                seen.bell = true;
            else if (fd == alarm)
                seen.alarm = true;
            else
                close_set();
        }
        seen.input = events.size() > (seen.alarm ? 1U : 0U);
        if (seen.alarm) alarm_set = false;
        return seen;
    }
    // Sets the alarm to ring at deadline unless it rings before then anyway;
    // setting it again also quiets a ring not yet seen.
    void alarm_by(std::int64_t deadline, std::int64_t now) {
        if (alarm_set && alarm_at <= deadline && alarm_at > now) return;
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(deadline / 1'000'000'000);
        when.it_value.tv_nsec = static_cast<long>(deadline % 1'000'000'000);
        alarm_set = ::timerfd_settime(alarm, TFD_TIMER_ABSTIME, &when, nullptr) == 0;
        alarm_at = deadline;
    }

  private:
    bool open_set() {
        static const bool forks_forget =
            ::pthread_atfork(nullptr, nullptr, forget_set_after_fork) == 0;
        if (!forks_forget) return false;
        epoll = ::epoll_create1(EPOLL_CLOEXEC);
        if (epoll < 0) return false;
        for (std::size_t i = 0; i < count; ++i) enter(i);
        alarm = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        if (alarm >= 0 && !enter_fd(alarm)) {
            ::close(alarm);
            alarm = -1;
        }
        alarm_set = false;
        return true;
    }
    static void forget_set_after_fork();
    void close_set() {
        ::close(epoll);
        if (alarm >= 0) ::close(alarm);
        epoll = -1;
        bell = -1;
        alarm = -1;
        in_set.fill(false);
    }
    void enter(std::size_t at) { in_set[at] = enter_fd(fds[at]); }
    bool enter_fd(int fd) const {
        if (fd < 0) return true;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        return ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) == 0 || errno == EEXIST;
    }
    void leave(int fd) const {
        if (epoll >= 0) ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
    }
};
constinit WatchList watched;

void WatchList::forget_set_after_fork() {
    if (watched.epoll >= 0) watched.close_set();
}
bool input_came = false;
bool looks_left_to_wait = false;

class SystemClock final : public Clock {
  public:
    // The same clock as the poll timeouts' deadlines are worked out from,
    // to the millisecond, so a wait to the next second ends in it.
    // The calendar is worked out once a second: the time is asked for many
    // times a key, and the zone's rules change only between two seconds.
    LocalTime now() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        if (!calendar_made_ || ts.tv_sec != calendar_second_) {
            std::tm tm{};
            localtime_r(&ts.tv_sec, &tm);
            calendar_ = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
                         tm.tm_hour,        tm.tm_min,     tm.tm_sec,  0};
            calendar_second_ = ts.tv_sec;
            calendar_made_ = true;
        }
        LocalTime time = calendar_;
        time.millisecond = static_cast<int>(ts.tv_nsec / 1'000'000);
        return time;
    }

    Millis since_start() override {
        return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start_);
    }

    void sleep(Millis duration) override {
        timespec ts{static_cast<time_t>(duration.count() / 1000),
                    static_cast<long>(duration.count() % 1000) * 1000000L};
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }

    // A hang-up cuts the wait short: its doorbell is among the descriptors,
    // so one that arrives between the look at the flag and the wait still
    // ends the wait at once.
    void wait_for_input(Millis limit) override {
        const int wait = static_cast<int>(std::clamp(limit, Millis{0}, Millis{INT_MAX}).count());
        looks_left_to_wait = false;
        const int doorbell = hangup_doorbell();
        const bool rang =
            watched.set_ready(doorbell) ? wait_in_set(wait) : poll_all(doorbell, wait);
        if (rang) silence_stray_doorbell();
    }

  private:
    // Both say whether the doorbell rang.
    static bool wait_in_set(int wait) {
        const bool alarmed = wait > 0 && watched.alarm >= 0;
        std::int64_t now = alarmed ? monotonic_ns() : 0;
        const std::int64_t deadline = now + std::int64_t{wait} * 1'000'000;
        for (;;) {
            if (alarmed) watched.alarm_by(deadline, now);
            std::array<epoll_event, WatchList::most + 2> events{};
            const int ready = hangup_signalled() ? -1
                                                 : ::epoll_wait(watched.epoll, events.data(),
                                                                static_cast<int>(events.size()),
                                                                alarmed ? -1 : wait);
            if (ready < 0) {
                input_came = true;
                watched.forget();
                return false;
            }
            const WatchList::Seen seen =
                watched.saw(std::span(events).first(static_cast<std::size_t>(ready)));
            input_came = seen.input;
            if (seen.input || !alarmed) return seen.bell;
            now = monotonic_ns();
            if (now >= deadline) return seen.bell;
        }
    }

    static std::int64_t monotonic_ns() {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
    }

    static bool poll_all(int doorbell, int wait) {
        std::array<pollfd, WatchList::most + 1> fds{};
        std::size_t n = 0;
        for (int fd : watched.all()) fds[n++] = {fd, POLLIN, 0};
        const bool bell = doorbell >= 0;
        if (bell) fds[n++] = {doorbell, POLLIN, 0};
        const int ready = hangup_signalled() ? -1 : ::poll(fds.data(), n, wait);
        input_came = ready != 0;
        if (ready < 0) {
            watched.forget();
            return false;
        }
        watched.saw(std::span(fds).first(n));
        return bell && fds[n - 1].revents != 0;
    }

    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    LocalTime calendar_;
    time_t calendar_second_ = 0;
    bool calendar_made_ = false;
};

SystemClock& system_clock() {
    static SystemClock instance;
    return instance;
}

Clock* installed = nullptr;

std::int64_t days_from_civil(int y, int m, int d) {
    using namespace std::chrono;
    return sys_days{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}}
        .time_since_epoch()
        .count();
}

} // namespace

void Clock::wait_for_output(int fd, Millis limit) {
    pollfd writable{fd, POLLOUT, 0};
    ::poll(&writable, 1, static_cast<int>(limit.count()));
}

Clock& clock() {
    return installed ? *installed : system_clock();
}

void set_clock(Clock* replacement) {
    installed = replacement;
}

FakeClock::FakeClock(LocalTime start) {
    set_time(start);
}

void FakeClock::set_time(LocalTime time) {
    std::int64_t seconds = days_from_civil(time.year, time.month, time.day) * 86400 +
                           time.hour * 3600 + time.minute * 60 + time.second;
    start_seconds_ = seconds - elapsed_.count() / 1000;
}

void FakeClock::wait_for_input(Millis limit) {
    ++input_waits;
    watched.forget(); // a fake wait looks at nothing
    Millis until = elapsed_ + limit;
    input_came = false;
    if (next_arrival_) {
        const std::optional<Millis> due = next_arrival_();
        if (due && *due > elapsed_ && *due < until) {
            until = *due;
            input_came = true;
        }
    }
    elapsed_ = std::max(elapsed_, until);
}

LocalTime FakeClock::now() {
    using namespace std::chrono;
    std::int64_t seconds = start_seconds_ + elapsed_.count() / 1000;
    std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    std::int64_t in_day = seconds - days * 86400;
    sys_days day_point{std::chrono::days{days}};
    year_month_day ymd{day_point};
    weekday wd{day_point};
    return {static_cast<int>(ymd.year()),
            static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())),
            static_cast<int>(wd.c_encoding()),
            static_cast<int>(in_day / 3600),
            static_cast<int>(in_day / 60 % 60),
            static_cast<int>(in_day % 60),
            static_cast<int>((elapsed_.count() % 1000 + 1000) % 1000)};
}

void watch_input(int fd) {
    watched.add(fd);
}

void unwatch_input(int fd) {
    watched.remove(fd);
}

bool quiet_at_last_wait(int fd) {
    return watched.take_quiet(fd);
}

bool still_quiet_from_last_wait(int fd) {
    return watched.quiet_now(fd);
}

// A fake clock's wait looks at nothing, so its looks stay their own.
void leave_looks_to_next_wait() {
    if (installed != nullptr) return;
    watched.quiet.fill(true);
    looks_left_to_wait = true;
}

bool looks_left_to_next_wait() {
    return looks_left_to_wait;
}

bool input_at_last_wait() {
    return input_came;
}

} // namespace host
