#include "door/startup/charset_probe.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "door/comm/caller_keys.h"
#include "door/comm/charset.h"
#include "door/comm/comm.h"
#include "door/comm/telnet_comm.h"
#include "door/orb.h"
#include "door/session/session_log.h"
#include "host/clock.h"
#include "host/text.h"

namespace door {
namespace {

using namespace std::chrono_literals;

// Where the package decodes telnet, or there is none: the whole probe, both
// answers included; a terminal on a live link answers within a round trip
// or two.
constexpr host::Millis probe_limit = 1000ms;
// Where the door speaks telnet, each answer is awaited for a few of the
// round trips that the client's first telnet reply measured, within bounds;
// an answer that comes later still counts (take_cursor_report).
constexpr int round_trips_awaited = 3;
constexpr host::Millis telnet_slack = 30ms;
constexpr host::Millis shortest_telnet_wait = 100ms;
constexpr host::Millis longest_telnet_wait = 250ms;
constexpr host::Millis look_interval = 50ms;

constexpr std::uint8_t escape = 0x1B;
constexpr const char* ask_position = "\x1B[6n";
// No-break space: one blank cell on a UTF-8 terminal, two glyphs on a code
// page 437 one.
constexpr const char* probe_character = "\xC2\xA0";
// With no answer yet: the probe character drawn where the cursor is, its
// position asked, and the cursor and the row put back as they were.
constexpr const char* probe_unanswered = "\x1B"
                                         "7\xC2\xA0\x1B[6n\x1B"
                                         "8\x1B[K";
// The longest report kept: ESC [ 32767 ; 32767 R. A longer one is read to
// its end and dropped.
constexpr std::size_t longest_report = 16;
constexpr int largest_coordinate = 32767;
// Two cells written from here stay on the row.
constexpr int last_probe_column = 78;

struct Position {
    int row = 0;
    int column = 0;
};

// A cursor-position report; without a position when it was malformed.
struct Report {
    std::optional<Position> position;
};

// Parameter and intermediate bytes of a control sequence.
constexpr bool is_inside_sequence(std::uint8_t byte) {
    return byte >= 0x20 && byte <= 0x3F;
}
constexpr bool is_final(std::uint8_t byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

// ESC [ row ; column R, whole, both numbers 1-32767; or nothing.
std::optional<Position> parse_report(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 6 || bytes[0] != escape || bytes[1] != '[' || bytes.back() != 'R')
        return std::nullopt;
    std::array<int, 2> numbers{};
    std::size_t field = 0;
    bool digits = false;
    for (const std::uint8_t byte : bytes.subspan(2, bytes.size() - 3)) {
        if (byte == ';' && field == 0 && digits) {
            field = 1;
            digits = false;
            continue;
        }
        if (!host::is_digit(byte)) return std::nullopt;
        numbers[field] = numbers[field] * 10 + (byte - '0');
        if (numbers[field] > largest_coordinate) return std::nullopt;
        digits = true;
    }
    if (field != 1 || numbers[0] == 0 || numbers[1] == 0) return std::nullopt;
    return Position{numbers[0], numbers[1]};
}

// Tells the caller's bytes apart: cursor-position reports (any ESC [
// sequence that ends in R), and everything else, kept in order for the
// door's input.
class ReportScanner {
  public:
    std::optional<Report> take(std::uint8_t byte) {
        if (held_.empty()) {
            if (byte == escape)
                held_.push_back(byte);
            else
                others_.push_back(byte);
            return std::nullopt;
        }
        if (held_.size() == 1 && byte != '[') {
            keep_held();
            return take(byte);
        }
        if (held_.size() == 1 || is_inside_sequence(byte)) {
            if (held_.size() < longest_report)
                held_.push_back(byte);
            else
                overlong_ = true;
            return std::nullopt;
        }
        if (is_final(byte) && byte == 'R') {
            held_.push_back(byte);
            const Report report{overlong_ ? std::nullopt : parse_report(held_)};
            drop_held();
            return report;
        }
        if (is_final(byte)) {
            // Some key's sequence: the door's input, unless too long for any key.
            held_.push_back(byte);
            overlong_ ? drop_held() : keep_held();
            return std::nullopt;
        }
        // Broken off: no sequence after all; this byte may begin the next.
        overlong_ ? drop_held() : keep_held();
        return take(byte);
    }

    // A sequence begun when the wait ended is the door's input: the key
    // decoder sees the rest of it when it comes.
    void keep_held() {
        others_.insert(others_.end(), held_.begin(), held_.end());
        drop_held();
    }

    const std::vector<std::uint8_t>& others() const { return others_; }

  private:
    void drop_held() {
        held_.clear();
        overlong_ = false;
    }

    std::vector<std::uint8_t> held_;
    bool overlong_ = false;
    std::vector<std::uint8_t> others_;
};

// The caller's bytes until a cursor-position report or the time the
// answer is due (which a telnet reply may bring forward meanwhile).
class ReportReader {
  public:
    std::optional<Report> next(const std::function<host::Millis()>& due) {
        for (;;) {
            while (OrbCommKeyPressed())
                if (std::optional<Report> report =
                        scanner_.take(static_cast<std::uint8_t>(OrbCommGetch())))
                    return report;
            const host::Millis now = host::clock().since_start();
            const host::Millis deadline = due();
            if (now >= deadline || !OrbCommIsCarrier()) {
                scanner_.keep_held();
                return std::nullopt;
            }
            flush_comm_output();
            host::clock().wait_for_input(std::min(deadline - now, look_interval));
        }
    }

    const std::vector<std::uint8_t>& others() const { return scanner_.others(); }

  private:
    ReportScanner scanner_;
};

// When the answer to a question asked at asked_at is given up on.
host::Millis answer_due(host::Millis probe_start, host::Millis asked_at) {
    const TelnetTiming telnet = telnet_timing();
    if (!telnet.door_speaks_telnet) return probe_start + probe_limit;
    host::Millis wait = longest_telnet_wait;
    if (telnet.round_trip)
        wait = std::clamp(round_trips_awaited * *telnet.round_trip + telnet_slack,
                          shortest_telnet_wait, longest_telnet_wait);
    return asked_at + wait;
}

// Answers the probe gave up on, still to come.
struct LateAnswers {
    int awaited = 0;
    std::optional<Position> drawn_from; // where the probe character was drawn
};
LateAnswers late;

void take_late_answer(std::optional<Position> position) {
    --late.awaited;
    if (!position) {
        late = {}; // nothing more to learn from this terminal
        return;
    }
    if (!late.drawn_from) {
        late.drawn_from = position;
        return;
    }
    const Position from = *late.drawn_from;
    late = {};
    const bool one_column = position->row == from.row && from.column <= last_probe_column &&
                            position->column - from.column == 1;
    if (!one_column || caller_charset() == Charset::utf8) return;
    set_caller_charset(Charset::utf8);
    log_session_note("charset utf8: a late answer to the probe moved 1 column");
}

// The caller's key decoder hands over cursor-position reports while late
// answers are awaited.
void take_late_report(std::span<const std::uint8_t> report) {
    take_late_answer(parse_report(report));
    if (late.awaited == 0) await_cursor_reports(nullptr);
}

void await_late_answers(LateAnswers answers) {
    late = answers;
    await_cursor_reports(late.awaited > 0 ? take_late_report : nullptr);
}

void send_cursor_to(Position position) {
    char text[32];
    std::snprintf(text, sizeof text, "\x1B[%d;%dH", position.row, position.column);
    OrbCommPuts(text);
}

std::string moved_text(int moved) {
    return "the probe moved " + std::to_string(moved) + (moved == 1 ? " column" : " columns");
}

// The first answer came: the probe character is drawn where it stays on
// the row, its position asked, and the screen put back.
std::string finish_probe(ReportReader& reader, Position before, host::Millis start) {
    const Position at{before.row, std::min(before.column, last_probe_column)};
    if (at.column != before.column) send_cursor_to(at);
    OrbCommPuts(probe_character);
    OrbCommPuts(ask_position);
    const host::Millis asked_at = host::clock().since_start();
    const std::optional<Report> after = reader.next([&] { return answer_due(start, asked_at); });
    const bool same_row = after && after->position && after->position->row == at.row;
    const int moved = same_row ? after->position->column - at.column : 0;
    const Charset charset = moved == 1 ? Charset::utf8 : Charset::cp437;
    // What the probe character drew is blanked and the cursor put back.
    send_cursor_to(at);
    OrbCommPuts(moved == 1 ? " " : "  ");
    send_cursor_to(before);
    set_caller_charset(charset);
    if (!after) {
        await_late_answers({1, at});
        return "cp437: no second answer to the probe";
    }
    if (!after->position) return "cp437: a malformed second answer to the probe";
    return std::string(charset_name(charset)) + ": " + moved_text(moved);
}

std::string probe() {
    ReportReader reader;
    const host::Millis start = host::clock().since_start();
    OrbCommPuts(ask_position);
    const std::optional<Report> before = reader.next([&] { return answer_due(start, start); });
    std::string how;
    if (!before) {
        // The answers may yet come; with the probe character behind the
        // question they will tell the character set when they do.
        OrbCommPuts(probe_unanswered);
        await_late_answers({2, std::nullopt});
        how = "cp437: no answer to the probe";
    } else if (!before->position) {
        how = "cp437: a malformed answer to the probe";
    } else {
        how = finish_probe(reader, *before->position, start);
    }
    flush_comm_output();
    give_back_to_caller_line(reader.others());
    return how;
}

} // namespace

std::string settle_caller_charset(CharsetOption option) {
    forget_probe_answers();
    set_caller_charset(option == CharsetOption::utf8 ? Charset::utf8 : Charset::cp437);
    set_cp437_vouched(option == CharsetOption::cp437);
    if (option != CharsetOption::automatic)
        return std::string(charset_name(caller_charset())) + " by --charset";
    if (OrbBaudRate == 0 || !port_open) return "cp437: no caller";
    if (OrbAnsiColor == 0) return "cp437: no ANSI";
    return probe();
}

void forget_probe_answers() {
    await_late_answers({});
}

} // namespace door
