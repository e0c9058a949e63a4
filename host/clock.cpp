#include "host/clock.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <ctime>
#include <poll.h>
#include <span>
#include <utility>
#include <vector>

#include "host/signals.h"

namespace host {
namespace {

// A few descriptors at most (the sysop's keyboard, the caller's channel, a
// receive doorbell), each with what the last wait saw on it. Kept trivially
// destructible, so descriptors closed by other objects' destructors at exit
// can still be taken off it.
struct WatchList {
    static constexpr std::size_t most = 8;
    std::array<int, most> fds{};
    std::array<bool, most> quiet{};
    std::size_t count = 0;

    std::span<const int> all() const { return std::span(fds).first(count); }
    void add(int fd) {
        if (std::ranges::find(all(), fd) != all().end() || count == fds.size()) return;
        quiet[count] = false;
        fds[count++] = fd;
    }
    void remove(int fd) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (fds[i] == fd) continue;
            fds[kept] = fds[i];
            quiet[kept++] = quiet[i];
        }
        count = kept;
    }
    void saw(std::span<const pollfd> polled) {
        for (std::size_t i = 0; i < count; ++i) quiet[i] = polled[i].revents == 0;
    }
    void forget() { quiet.fill(false); }
    bool take_quiet(int fd) {
        for (std::size_t i = 0; i < count; ++i)
            if (fds[i] == fd) return std::exchange(quiet[i], false);
        return false;
    }
    bool quiet_now(int fd) const {
        for (std::size_t i = 0; i < count; ++i)
            if (fds[i] == fd) return quiet[i];
        return false;
    }
};
constinit WatchList watched;
bool input_came = false;
bool looks_left_to_wait = false;

class SystemClock final : public Clock {
  public:
    // The same clock as the poll timeouts' deadlines are worked out from,
    // to the millisecond, so a wait to the next second ends in it.
    LocalTime now() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        std::tm tm{};
        localtime_r(&ts.tv_sec, &tm);
        return {
            tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
            tm.tm_hour,        tm.tm_min,     tm.tm_sec,  static_cast<int>(ts.tv_nsec / 1'000'000)};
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
    // so one that arrives between the look at the flag and the poll still
    // ends the poll at once.
    void wait_for_input(Millis limit) override {
        std::array<pollfd, WatchList::most + 1> fds{}; // and the doorbell
        std::size_t n = 0;
        for (int fd : watched.all()) fds[n++] = {fd, POLLIN, 0};
        const bool bell = hangup_doorbell() >= 0;
        if (bell) fds[n++] = {hangup_doorbell(), POLLIN, 0};
        const Millis wait = std::clamp(limit, Millis{0}, Millis{INT_MAX});
        looks_left_to_wait = false;
        const int ready =
            hangup_signalled() ? -1 : ::poll(fds.data(), n, static_cast<int>(wait.count()));
        input_came = ready != 0;
        if (ready < 0) {
            watched.forget();
            return;
        }
        watched.saw(std::span(fds).first(n));
        if (bell && fds[n - 1].revents != 0) silence_stray_doorbell();
    }

  private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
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
