#pragma once
// A local door session in a scratch directory for the booth screens: a
// hand-moved clock, typed keys with the screen and cursor recorded as they
// stood when each key was taken, and idle expiry caught once the keys run out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/booths/files.h"
#include "app/screens/booth_screen.h"
#include "app/screens/booths.h"
#include "app/screens/features.h"
#include "door/orb.h"
#include "door/output/emulator.h"
#include "door/session/session.h"
#include "host/clock.h"
#include "host/console.h"
#include "screen/teletype.h"
#include "support/door_state.h"
#include "support/local_caller.h"
#include "support/scratch.h"
#include "support/screen_text.h"
#include "tasker/slice.h"

namespace booth_test {

struct Position {
    int row = 0;
    int column = 0;
    bool operator==(const Position&) const = default;
};
inline void PrintTo(const Position& p, std::ostream* out) {
    *out << "(row " << p.row << ", column " << p.column << ")";
}

// The screen as the caller saw it when a key was taken.
struct Seen {
    std::string text;
    Position cursor;
};

class RecordingConsole final : public host::HeadlessConsole {
  public:
    bool key_ready() override { return !keys.empty(); }
    int read_key() override {
        seen.push_back({testing_support::screen_text(), {UICursorRow(), UICursorColumn()}});
        if (on_key) on_key(seen.size() - 1);
        int key = keys.front();
        keys.pop_front();
        return key;
    }

    std::deque<int> keys;
    std::vector<Seen> seen;
    // Called with the key's position (from 0) as each key is taken: what
    // another node does meanwhile.
    std::function<void(std::size_t)> on_key;
};

// One booth as stored on disk, with CR LF line ends.
struct StoredBooth {
    std::string filename;
    std::string subject = "Meeting place";
    int add_answer = 0;
    int anonymous = 0;
    std::string author = "Night Owl";
    std::string question = "Where should the next meeting be?";
    std::vector<std::string> answers = {"Library", "Cafe"};
    std::string fdate = "12/21/1996";
};

inline std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

inline std::string definition_bytes(const StoredBooth& booth) {
    std::vector<std::string> lines = {std::to_string(booth.add_answer), booth.fdate,
                                      std::to_string(booth.anonymous), booth.author,
                                      booth.question};
    lines.insert(lines.end(), booth.answers.begin(), booth.answers.end());
    return crlf(lines);
}

// A recorded screen's rows, row 1 first.
inline std::vector<std::string> rows_of(const std::string& screen) {
    std::vector<std::string> rows;
    std::istringstream in(screen);
    for (std::string r; std::getline(in, r);) rows.push_back(r);
    return rows;
}

// Answers "Choice 1" to "Choice n".
inline std::vector<std::string> numbered_choices(int n) {
    std::vector<std::string> answers;
    for (int k = 1; k <= n; ++k) answers.push_back("Choice " + std::to_string(k));
    return answers;
}

// ---- Files -------------------------------------------------------------------
using testing_support::read_file;
using testing_support::write_file;
inline void append_file(const std::string& name, std::string_view bytes) {
    std::ofstream(name, std::ios::binary | std::ios::app) << bytes;
}
inline bool file_exists(const std::string& name) {
    return std::filesystem::exists(name);
}

class BoothSession : public ::testing::Test {
    testing_support::SavedDoorState saved_state_; // first, so it goes after TearDown

  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        in_dir_.emplace(dir_.path());

        host::set_clock(&clock);
        host::set_console(&console);
        testing_support::end_by_throwing();
        testing_support::log_on_night_owl(clock.now());
        std::strcpy(OrbSysopName, "Sam Sysop");
        data_filename[0] = '\0';
        vtd_file[0] = '\0';
        OrbSecurityLevel = 0;

        UIFill(1, 1, 25, 80, ' ', 7);
        UICursorMove(1, 1);
        UIFore = 7;
        UIBack = 0;
        door::reset_emulator();
    }

    void TearDown() override { in_dir_.reset(); }

    // ---- Keys ---------------------------------------------------------------
    void type(std::string_view text) {
        for (char c : text) console.keys.push_back(static_cast<unsigned char>(c));
    }
    // A line typed and ended with Enter.
    void line(std::string_view text = {}) {
        type(text);
        console.keys.push_back(13);
    }
    void lines(const std::vector<std::string>& texts) {
        for (const std::string& text : texts) line(text);
    }

    // Runs op; false when the session ended on a watchdog (the keys ran out).
    template <class Op> bool run(Op op) {
        try {
            op();
        } catch (const testing_support::ProgramEnded&) {
            return false;
        }
        return true;
    }

    // Every name in the directory, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    // Definition file and index record.
    static void store(const StoredBooth& booth) {
        write_file(booth.filename, definition_bytes(booth));
        append_file("booths.dat", crlf({booth.subject, booth.filename}));
    }
    static void select(const std::string& filename) { booth_screen::select_booth(filename); }

    // ---- Screen -------------------------------------------------------------
    static std::string row(int r) { return testing_support::screen_row_trimmed(r); }
    static std::uint8_t attr(int r, int column) { return testing_support::cell_attr(r, column); }
    // The first place where text stands on rows 1-23.
    static std::optional<Position> find(std::string_view text) {
        for (int r = 1; r <= 23; ++r) {
            std::size_t at = testing_support::screen_row(r).find(text);
            if (at != std::string::npos) return Position{r, static_cast<int>(at) + 1};
        }
        return std::nullopt;
    }
    // The attribute of text where it stands; 0xFF when it is not shown.
    static std::uint8_t colour_of(std::string_view text) {
        std::optional<Position> at = find(text);
        return at ? attr(at->row, at->column) : 0xFF;
    }

    host::FakeClock clock{{1996, 12, 21, 6, 12, 0, 0}};
    RecordingConsole console;

  private:
    testing_support::ScratchDirectory dir_;
    std::optional<testing_support::WorkingDirectory> in_dir_;
};

} // namespace booth_test
