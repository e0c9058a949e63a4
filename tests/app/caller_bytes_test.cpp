// What a remote caller is sent for the menu, a listing and a results screen,
// byte for byte, against golden files beside this test. To record them
// again after a deliberate change of these screens, run the test with
// POLLWICK_WRITE_GOLDEN set to the folder to write them to.
#include <cstdlib>
#include <memory>

#include "app/screens/pollwick.h"
#include "booth_session.h"
#include "door/comm/backend.h"
#include "door/comm/comm.h"
#include "support/fake_comm_driver.h"

namespace booth_test {
namespace {

class RecordingLine final : public door::CommBackend {
  public:
    explicit RecordingLine(std::string& sent) : sent_(sent) {}
    void set_baud_rate(std::int32_t) override {}
    void set_data_format(int, int, int) override {}
    void set_fifo(int) override {}
    int getch() override { return 0; }
    int putch(int byte) override {
        sent_.push_back(static_cast<char>(byte));
        return byte;
    }
    int key_pressed() override { return 0; }
    bool carrier() override { return true; }
    void set_dtr(bool) override {}

  private:
    std::string& sent_;
};

struct Screen {
    const char* name; // also the golden file's name
    bool ansi;
    void (*prepare)(); // files in the scratch directory
    const char* keys;
    void (*show)();
};
void PrintTo(const Screen& s, std::ostream* os) {
    *os << s.name;
}

void no_files() {}

// Thirty lines of colour art, so the page prompt comes once.
void menu_screen_file() {
    std::string art;
    for (int line = 1; line <= 30; ++line)
        art += "\x1B[1;3" + std::to_string(line % 8) + "m\xB0\xB1\xB2 Line " +
               std::to_string(line) + " \xDB\xDB\r\n";
    // The file name follows OrbAnsiColor, so the test has to set that before it calls prepare.
    write_file(OrbAnsiColor ? "menu.scr" : "menu.txt", art);
}

// Forty booths: the ANSI listing pauses once, the plain one twice.
void forty_booths() {
    // Does by hand what BoothSession::store does, because that helper is protected and a free
    // function cannot reach it.
    for (int n = 1; n <= 40; ++n) {
        StoredBooth booth;
        booth.filename = "Booth" + std::to_string(n) + ".dat";
        booth.subject = "Subject number " + std::to_string(n);
        write_file(booth.filename, definition_bytes(booth));
        append_file("booths.dat", crlf({booth.subject, booth.filename}));
    }
}

void voted_booth() {
    StoredBooth booth;
    booth.filename = "Meetingb.dat";
    booth.answers = {"Library", "Cafe", "Park", "Town hall"};
    write_file(booth.filename, definition_bytes(booth));
    append_file("booths.dat", crlf({booth.subject, booth.filename}));
    // Each line is a choice number followed directly by the voter's name. The seven votes come to
    // two for choice 1, three for 2, one for 3 and one for 4.
    write_file("Meetingb.vtd", "1Ann\r\n2Bob\r\n2Cy\r\n4Dee\r\n2Eve\r\n1Fay\r\n3Gus\r\n");
    std::snprintf(data_filename, sizeof data_filename, "%s", "Meetingb.dat");
    std::snprintf(vtd_file, sizeof vtd_file, "%s", "Meetingb.vtd");
}

class CallerBytes : public BoothSession, public ::testing::WithParamInterface<Screen> {
  protected:
    void SetUp() override {
        BoothSession::SetUp();
        door::set_comm_driver(&driver);
        OrbBaudRate = 2400;
        OrbCommOpen(1);
    }
    void TearDown() override {
        OrbCommClose();
        BoothSession::TearDown();
    }
    // Declared before the driver because each RecordingLine keeps a reference to it: members are
    // destroyed in reverse order, so the string outlives the driver.
    std::string sent;
    testing_support::FakeCommDriver<RecordingLine> driver{
        true, [this](int) { return std::make_unique<RecordingLine>(sent); }};
};

TEST_P(CallerBytes, AreTheGoldenOnes) {
    const Screen& s = GetParam();
    OrbAnsiColor = s.ansi ? 1 : 0;
    s.prepare();
    type(s.keys);
    // The result is dropped on purpose of the comparison: a screen that ends by running out of
    // keys still has its bytes checked.
    run(s.show);
    const std::string golden = std::string(POLLWICK_SOURCE_DIR) + "/tests/app/golden/" + s.name;
    // When recording, the test returns before any comparison, so a pass in this mode says nothing
    // about the old golden file.
    if (const char* folder = std::getenv("POLLWICK_WRITE_GOLDEN")) {
        std::ofstream(std::string(folder) + "/" + s.name, std::ios::binary) << sent;
        return;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << golden;
    const std::string expected((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // Must stop the test on a difference, since std::mismatch below takes no end for `sent` and
    // would read past it if it were shorter.
    ASSERT_EQ(sent.size(), expected.size());
    const auto differs = std::mismatch(expected.begin(), expected.end(), sent.begin());
    EXPECT_TRUE(differs.first == expected.end())
        << "first difference at byte " << differs.first - expected.begin();
}

// The lambdas capture nothing, which lets them convert to the plain function pointer in Screen.
// The name serves as both test name and golden file name, so it must be unique and keep to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Screens, CallerBytes,
    ::testing::Values(Screen{"menu_ansi", true, no_files, "q", [] { menu(); }},
                      Screen{"menu_plain", false, no_files, "q", [] { menu(); }},
                      Screen{"menu_screen_file", true, menu_screen_file, "Nq", [] { menu(); }},
                      Screen{"listing_ansi", true, forty_booths, "\r", [] { list_booth(); }},
                      Screen{"listing_plain", false, forty_booths, "\r\r", [] { list_booth(); }},
                      Screen{"results_ansi", true, voted_booth, "\r", [] { view_results(); }},
                      Screen{"results_plain", false, voted_booth, "\r", [] { view_results(); }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
} // namespace booth_test
