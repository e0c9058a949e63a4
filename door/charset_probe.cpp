#include "door/charset_probe.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "door/charset.h"
#include "door/comm.h"
#include "door/orb.h"
#include "host/clock.h"

namespace door {
namespace {

using namespace std::chrono_literals;

// The whole probe, both answers included; a terminal on a live link answers
// within a round trip or two.
constexpr host::Millis probe_limit = 1000ms;
constexpr host::Millis look_interval = 50ms;
constexpr const char* ask_position = "\x1B[6n";
// No-break space: one blank cell on a UTF-8 terminal, two glyphs on a code
// page 437 one.
constexpr const char* probe_character = "\xC2\xA0";
// A report is at most ESC [ 32767 ; 32767 R.
constexpr std::size_t longest_report = 16;
// Two cells written from here stay on the row.
constexpr int last_probe_column = 78;

struct Position {
    int row = 0;
    int column = 0;
};

constexpr bool is_digit(std::uint8_t byte) {
    return byte >= '0' && byte <= '9';
}

// ESC [ row ; column R, whole, or nothing.
std::optional<Position> parse_report(const std::vector<std::uint8_t>& bytes) {
    Position position;
    int* field = &position.row;
    for (std::size_t i = 2; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == ';' && field == &position.row) {
            field = &position.column;
        } else if (is_digit(bytes[i])) {
            *field = *field * 10 + (bytes[i] - '0');
        } else {
            return std::nullopt;
        }
    }
    if (field != &position.column || position.row == 0 || position.column == 0) return std::nullopt;
    return position;
}

// The caller's bytes until a cursor position report or the deadline; every
// byte that is not part of a report is kept, in order, for the door's input.
class ReportReader {
  public:
    explicit ReportReader(host::Millis deadline) : deadline_(deadline) {}

    std::optional<Position> next() {
        for (;;) {
            while (OrbCommKeyPressed())
                if (std::optional<Position> report = take(OrbCommGetch())) return report;
            const host::Millis now = host::clock().since_start();
            if (now >= deadline_ || !OrbCommIsCarrier()) {
                keep_begun();
                return std::nullopt;
            }
            flush_comm_output();
            host::clock().wait_for_input(std::min(deadline_ - now, look_interval));
        }
    }

    const std::vector<std::uint8_t>& others() const { return others_; }

  private:
    std::optional<Position> take(int key) {
        const auto byte = static_cast<std::uint8_t>(key);
        if (begun_.empty()) {
            if (byte == host_escape)
                begun_.push_back(byte);
            else
                others_.push_back(byte);
            return std::nullopt;
        }
        begun_.push_back(byte);
        if (byte == 'R') {
            std::optional<Position> report = parse_report(begun_);
            if (report && begun_[1] == '[') {
                begun_.clear();
                return report;
            }
        }
        const bool fits = begun_.size() < longest_report &&
                          (begun_.size() == 2 ? byte == '[' : is_digit(byte) || byte == ';');
        if (!fits) {
            // Not a report: what was held is the caller's; an Escape may begin the next.
            begun_.pop_back();
            keep_begun();
            return take(byte);
        }
        return std::nullopt;
    }

    void keep_begun() {
        others_.insert(others_.end(), begun_.begin(), begun_.end());
        begun_.clear();
    }

    static constexpr std::uint8_t host_escape = 0x1B;
    host::Millis deadline_;
    std::vector<std::uint8_t> begun_;
    std::vector<std::uint8_t> others_;
};

void send_cursor_to(Position position) {
    char text[32];
    std::snprintf(text, sizeof text, "\x1B[%d;%dH", position.row, position.column);
    OrbCommPuts(text);
}

std::string probe() {
    ReportReader reader(host::clock().since_start() + probe_limit);
    OrbCommPuts(ask_position);
    const std::optional<Position> before = reader.next();
    std::string how;
    Charset charset = Charset::cp437;
    if (!before) {
        how = "cp437: no answer to the probe";
    } else {
        const Position at{before->row, std::min(before->column, last_probe_column)};
        if (at.column != before->column) send_cursor_to(at);
        OrbCommPuts(probe_character);
        OrbCommPuts(ask_position);
        const std::optional<Position> after = reader.next();
        const int moved = after && after->row == at.row ? after->column - at.column : 0;
        if (moved == 1) charset = Charset::utf8;
        // What the probe character drew is blanked and the cursor put back.
        send_cursor_to(at);
        OrbCommPuts(moved == 1 ? " " : "  ");
        send_cursor_to(*before);
        how = std::string(charset_name(charset)) +
              (after ? ": the probe moved " + std::to_string(moved) +
                           (moved == 1 ? " column" : " columns")
                     : std::string(": no second answer to the probe"));
    }
    flush_comm_output();
    set_caller_charset(charset);
    received_text().give_back(reader.others());
    return how;
}

} // namespace

std::string settle_caller_charset(CharsetOption option) {
    set_caller_charset(option == CharsetOption::utf8 ? Charset::utf8 : Charset::cp437);
    if (option != CharsetOption::automatic)
        return std::string(charset_name(caller_charset())) + " by --charset";
    if (OrbBaudRate == 0 || !port_open) return "cp437: no caller";
    if (OrbAnsiColor == 0) return "cp437: no ANSI";
    return probe();
}

} // namespace door
