// The main menu and its loop in a local session: each key's action, the
// pause after it, and the screens the caller sees.
#include "app/booth_session.h"
#include "app/screens/booth_screen.h"
#include "app/screens/pollwick.h"
#include "host/keys.h"

namespace booth_test {
namespace {

// Drives the menu with scripted keys: type queues them, run executes door code until it returns or
// the keys run out, and console.seen keeps the screen as it stood when each key was taken. Tests
// can therefore look back at any step after the session is over.
class MainMenu : public BoothSession {
  protected:
    void SetUp() override {
        BoothSession::SetUp();
        statusline = 1;
        // The farewell screen shows this name, and the Quit test looks for it there.
        std::strcpy(OrbBBSName, "The Rusty Anchor");
    }
    void TearDown() override {
        // Some tests switch colour off, so it is put back on for whatever runs next.
        OrbAnsiColor = 1;
        BoothSession::TearDown();
    }
    // Runs the loop over the keys; false when they ran out before Quit.
    bool loop(std::string_view keys) {
        type(keys);
        bool quit = run([] { menu_loop(); });
        // Keys still queued mean that the loop ended earlier than the script intended.
        EXPECT_TRUE(console.keys.empty()) << "keys left over";
        return quit;
    }
    // The screen when the n-th key (from 0) was taken.
    const std::string& screen_at(std::size_t key) const { return console.seen.at(key).text; }
    static bool shows(const std::string& screen, std::string_view text) {
        return screen.find(text) != std::string::npos;
    }
    void store_voted_booth() {
        StoredBooth booth;
        booth.filename = "Meetingb.dat";
        store(booth);
        // A line of the votes file is the choice's number directly followed by the voter's name,
        // so this is choice 1 by the session's caller. The file shares its base name with the
        // booth's .dat file.
        write_file("Meetingb.vtd", "1Night Owl\r\n");
    }
};

TEST_F(MainMenu, KeysGiveTheirActionCodes) {
    const struct {
        int key;
        std::int16_t code;
    } cases[] = {
        {'C', 1}, {'c', 1}, {'V', 2},    {'v', 2},    {'L', 3},   {'l', 3},   {'D', 4},
        {'d', 4}, {'N', 5}, {'n', 5},    {'A', 6},    {'a', 6},   {'R', 7},   {'r', 7},
        {'Q', 0}, {'q', 0}, {'x', 1000}, {'1', 1000}, {13, 1000}, {27, 1000},
    };
    // The codes do not follow the screen's order: V is drawn first but gives 2, while C gives 1.
    // Quit is 0, and a key without an action gives 1000.
    for (const auto& c : cases) {
        console.keys.push_back(c.key);
        std::int16_t code = -1;
        ASSERT_TRUE(run([&] { code = menu(); }));
        EXPECT_EQ(code, c.code) << "key " << c.key;
    }
}

// The sysop's PgDn, Insert and Delete are 256 + 0x51, 0x52, 0x53: the low
// bytes of Q, R and S. No extended key, from either side, is a letter.
TEST_F(MainMenu, AnExtendedKeyIsNoLetterAnywhere) {
    // With both settings on, S and W are menu keys too, so Delete and 256 + 'W' would be caught if
    // they passed for letters.
    features::current.closing = true;
    features::current.withdraw = true;
    // The caller's 0x5100 carries the byte of Q in its high half, where the sysop's keys have it
    // in the low half, so both ways of cutting a key to one byte are covered.
    const int extended[] = {
        host::key::page_down,
        host::key::insert,
        host::key::del,
        256 + 'v',
        256 + 'W',
        256 + 'y',
        256 + 'n',
        0x5100, // the caller's PgDn
    };
    for (const int key : extended) {
        SCOPED_TRACE(key);
        console.keys = {key};
        std::int16_t code = -1;
        ASSERT_TRUE(run([&] { code = menu(); }));
        EXPECT_EQ(code, 1000) << "the menu is drawn again";
        // 256 + 'y' is the telling key here: cut to its low byte it would answer yes before n is
        // reached. yes starts as true, so a false result has to come from the n.
        console.keys = {key, 'n'};
        bool yes = true;
        ASSERT_TRUE(run([&] { yes = booth_screen::read_yes_no(); }));
        EXPECT_FALSE(yes) << "the extended key was passed over, n taken";
        // Among the extended keys, 256 + 'n' and 256 + 'y' have low bytes in the accepted set, so
        // a cut key would be returned in place of the a.
        console.keys = {key, 'a'};
        char among = 0;
        ASSERT_TRUE(run([&] { among = booth_screen::read_key_among("aAnNyY"); }));
        EXPECT_EQ(among, 'a');
    }
}

TEST_F(MainMenu, BuiltInMenuAndPrompt) {
    type("q");
    ASSERT_TRUE(run([] { menu(); }));
    const std::vector<std::string> expected = {
        "",
        "",
        "                        Pollwick! Main Menu",
        "",
        "                        (V)ote on a booth",
        "                        (C)reate a booth",
        "                        (R)esults of a booth",
        "                        (L)ist booths",
        "                        (D)elete a booth",
        "                        (N)ot yet voted on",
        "                        (A)NSI color on/off",
        "                        (Q)uit",
        "",
        "Your Choice (V C R L D N A Q):",
    };
    // Screen rows count from 1, so expected[0] is row 1 and the prompt is row 14.
    for (std::size_t r = 0; r < expected.size(); ++r)
        EXPECT_EQ(row(static_cast<int>(r) + 1), expected[r]);
    EXPECT_EQ(colour_of("Pollwick! Main Menu"), 0x0D);
    EXPECT_EQ(colour_of("(Q)uit"), 0x0D);
    EXPECT_EQ(colour_of("Your Choice"), 0x09);
    // The prompt is 30 characters long, so column 32 lies just past it on the same row.
    EXPECT_EQ(console.seen.at(0).cursor, (Position{14, 32})) << "the key is taken after the prompt";
    EXPECT_EQ(row(25).find("Security"), 1u) << "the status line is drawn with the menu";
}

TEST_F(MainMenu, MenuFileFollowsTheColourMode) {
    const struct {
        int ansi;
        bool scr, txt;
        const char* shown;
    } cases[] = {
        {1, true, true, "from menu.scr"},
        {1, false, true, "Pollwick! Main Menu"},
        {0, true, true, "from menu.txt"},
        {0, true, false, "Pollwick! Main Menu"},
    };
    // Neither file stands in for the other: with colour on and only menu.txt present, the built-in
    // menu is drawn, and likewise with colour off and only menu.scr.
    for (const auto& c : cases) {
        // The cases share one directory, so files of the case before must go first.
        std::filesystem::remove("menu.scr");
        std::filesystem::remove("menu.txt");
        if (c.scr) write_file("menu.scr", "\x1b[1;33mfrom menu.scr\r\n");
        if (c.txt) write_file("menu.txt", "from menu.txt\r\n");
        OrbAnsiColor = static_cast<std::int16_t>(c.ansi);
        type("q");
        ASSERT_TRUE(run([] { menu(); }));
        EXPECT_TRUE(find(c.shown)) << c.shown << " with ANSI " << c.ansi << "\n"
                                   << testing_support::screen_text();
        // The prompt follows a menu file just as it follows the built-in menu.
        EXPECT_TRUE(find("Your Choice")) << c.shown;
    }
}

TEST(MenuLetters, WhatAScreenShows) {
    const struct {
        const char* screen;
        const char* shown;
    } cases[] = {
        {"(V)ote (c)reate [Q]uit", "VCQ"},
        {"Clo(s)e a booth\r\n(W)ithdraw", "SW"},
        {"\x1b[1;37m[\x1b[1;33mV\x1b[1;37m] Vote", "V"}, // colours around the letter
        {"(V] [C) (VC) ( V) (1) V - Vote", ""},          // no pair, or no letter
        {"(q)uit (Q)uit (x)yz", "Q"},                    // once; only menu letters
        {"(", ""},
        {"", ""},
    };
    // A letter counts when a matching pair of round or square brackets holds it alone, colour
    // sequences aside. Lower case is given as upper case and repeats are dropped: "(q)uit (Q)uit
    // (x)yz" gives one Q, and x is no menu letter.
    for (const auto& c : cases) EXPECT_EQ(menu_letters_shown(c.screen), c.shown) << c.screen;
}

TEST(MenuLetters, TheSettingsOfferTheirKeys) {
    features::Features f;
    EXPECT_EQ(menu_letters(f), "VCRLDNAQ");
    f.closing = true;
    // A setting's key goes in at its own place, not at the end: S after D, and W after N.
    EXPECT_EQ(menu_letters(f), "VCRLDSNAQ");
    f.withdraw = true;
    EXPECT_EQ(menu_letters(f), "VCRLDSNWAQ");
}

// The shipped screens show the keys that are always there; a setting's key
// they lack makes the door draw its own menu.
TEST(MenuLetters, TheExampleScreensShowTheKeysWithoutSettings) {
    for (const char* name : {"menu.scr", "menu.txt"}) {
        const std::string screen =
            read_file(std::string(POLLWICK_SOURCE_DIR) + "/examples/" + name);
        EXPECT_EQ(menu_letters_shown(screen), menu_letters({})) << name;
    }
}

// A light-background terminal shows its own background wherever a reset
// leaves the background to it.
TEST(MenuLetters, TheExampleAnsiScreenSetsItsBackgroundAtEveryReset) {
    const std::string screen = read_file(std::string(POLLWICK_SOURCE_DIR) + "/examples/menu.scr");
    // A search backwards from position 0 can match only at the start, so this is a starts-with
    // check.
    ASSERT_EQ(screen.rfind("\x1b[0;37;40m", 0), 0u) << "its first bytes set grey on black";
    std::size_t resets = 0;
    // SGR parameter 0 resets all attributes, the background among them, so each sequence that
    // opens with 0 is examined.
    for (std::size_t at = screen.find("\x1b[0"); at != std::string::npos;
         at = screen.find("\x1b[0", at + 1), ++resets) {
        const std::size_t end = screen.find('m', at);
        ASSERT_NE(end, std::string::npos);
        // Skips the escape and the bracket and stops before the m; the screen's first sequence
        // leaves "0;37;40".
        const std::string sgr = screen.substr(at + 2, end - at - 2);
        // The added semicolons make 40, black background, match only as a whole parameter, also
        // when it stands first or last.
        EXPECT_NE((";" + sgr + ";").find(";40;"), std::string::npos) << sgr;
    }
    // Without a lower bound, a screen with hardly any resets would pass with almost nothing
    // checked.
    EXPECT_GT(resets, 10u);
}

TEST_F(MainMenu, AScreenWithoutASettingsKeyGivesWayToTheBuiltInMenu) {
    const struct {
        bool withdraw, closing;
        const char* screen;
        bool shown;
    } cases[] = {
        {false, false, "from menu.scr", true}, // no settings: shown as always
        {true, false, "from menu.scr (V)ote", false},
        {true, false, "from menu.scr (W)ithdraw", true},
        {true, true, "from menu.scr (W)ithdraw", false},
        {true, true, "from menu.scr [w] [S]", true},
    };
    // A file is used only if it shows the key of each setting that is on. With both on,
    // "(W)ithdraw" lacks S and is passed over, while "[w] [S]" has the two. The first case shows
    // no bracketed letter at all and is still used, so the permanent keys are not demanded.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        features::current.withdraw = c.withdraw;
        features::current.closing = c.closing;
        write_file("menu.scr", c.screen);
        type("q");
        ASSERT_TRUE(run([] { menu(); }));
        EXPECT_EQ(find("from menu.scr").has_value(), c.shown);
        EXPECT_EQ(find("Pollwick! Main Menu").has_value(), !c.shown);
        // This longer wording is the built-in menu's own; the files here say only "(W)ithdraw".
        EXPECT_EQ(find("(W)ithdraw a vote").has_value(), !c.shown && c.withdraw);
    }
}

TEST_F(MainMenu, WhichKeysPauseBeforeTheMenuReturns) {
    const struct {
        const char* keys;
        bool pauses;
    } cases[] = {
        {"x", false}, {"a", false}, {"l", true}, {"v", true}, {"d", true}, {"r", true}, {"n", true},
    };
    for (const auto& c : cases) {
        // Screens of the case before would shift the indexes used below.
        console.seen.clear();
        // A pause takes one Enter of its own, so "l" is played as "l\rq" but "x" as "xq". A pause
        // too many or too few leaves the script out of step.
        std::string keys = std::string(c.keys) + (c.pauses ? "\r" : "") + "q";
        ASSERT_TRUE(loop(keys)) << c.keys;
        ASSERT_EQ(console.seen.size(), keys.size());
        // Key 1 is the Enter that ends the pause, or the q at the redrawn menu when there is none.
        EXPECT_EQ(shows(screen_at(1), "Press enter to continue."), c.pauses) << c.keys << "\n"
                                                                             << screen_at(1);
        EXPECT_TRUE(shows(console.seen.back().text, "Your Choice")) << c.keys;
        EXPECT_FALSE(shows(screen_at(1), "Please enter you choice"))
            << "no booths: no number asked";
        // The "a" case switched colour off, and the later cases should start alike.
        OrbAnsiColor = 1;
    }
}

TEST_F(MainMenu, ListingWithoutBoothsPausesAfterItsMessage) {
    ASSERT_TRUE(loop("l\rq"));
    // Compares positions in the screen text, so the message must stand before the pause. If the
    // message is absent, find gives npos, the largest value, and the check fails.
    EXPECT_LT(screen_at(1).find("No booths created yet."),
              screen_at(1).find("Press enter to continue."));
    EXPECT_STREQ(OrbDoorName, "Pollwick! v1.1");
}

TEST_F(MainMenu, AnsiToggleRedrawsInTheNewModeAndTwiceComesBack) {
    write_file("menu.scr", "\x1b[1;33mfrom menu.scr\r\n");
    write_file("menu.txt", "from menu.txt\r\n");
    // A screen is kept as its key is taken, before the key acts: screen 0 precedes the first
    // toggle, screen 1 lies between the two and screen 2 follows both.
    ASSERT_TRUE(loop("aAq"));
    EXPECT_TRUE(shows(screen_at(0), "from menu.scr"));
    EXPECT_TRUE(shows(screen_at(1), "from menu.txt"));
    EXPECT_TRUE(shows(screen_at(2), "from menu.scr"));
    EXPECT_EQ(OrbAnsiColor, 1);
}

TEST_F(MainMenu, AlreadyVotedAnsweredNoRecordsNothing) {
    store_voted_booth();
    // v starts the vote, 1 and Enter pick the booth, ? is no answer, n declines, Enter ends the
    // pause and q quits. Counted from 0, key 3 is thus the ? and key 5 the Enter at the pause.
    ASSERT_TRUE(loop("v1\r?n\rq"));
    EXPECT_EQ(read_file("Meetingb.vtd"), "1Night Owl\r\n");
    const std::string& question = screen_at(3); // when "?" was taken
    EXPECT_TRUE(shows(question, "You have already voted on this booth."));
    EXPECT_TRUE(shows(question, "Would you like to change your vote? (Y/N)"));
    EXPECT_EQ(screen_at(4), question) << "other keys are ignored without echo";
    EXPECT_TRUE(shows(screen_at(5), "Press enter to continue."));
    // The names of the chosen booth's files are globals, and they are empty again once the vote is
    // over.
    EXPECT_STREQ(data_filename, "");
    EXPECT_STREQ(vtd_file, "");
}

// A votes file that stands but cannot be read: its error, and neither a
// vote nor the question for one who has voted.
TEST_F(MainMenu, UnreadableVotesAreNoReasonToSayAlreadyVoted) {
    store_voted_booth();
    // The only vote is now another name's, so the caller has not voted whatever the door manages
    // to read.
    write_file("Meetingb.vtd", "2Ada\r\n");
    booths::fault_seam::fail(booths::fault_seam::Op::read, "Meetingb.vtd");
    // The script has no key for a ballot or a yes-or-no question: after the booth is picked, the
    // second Enter, key 3, belongs to the pause.
    ASSERT_TRUE(loop("v1\r\rq"));
    const std::string& pause = screen_at(3);
    EXPECT_TRUE(shows(pause, "See ERROR.LOG")) << pause;
    EXPECT_FALSE(shows(pause, "You have already voted on this booth.")) << pause;
    EXPECT_FALSE(shows(pause, "Cast your vote")) << pause;
    EXPECT_TRUE(shows(pause, "Press enter to continue."));
    EXPECT_NE(read_file("error.log").find("code 862"), std::string::npos);
    // The failed read must not lead to the file being rewritten, which would lose the votes in it.
    EXPECT_EQ(read_file("Meetingb.vtd"), "2Ada\r\n");
}

TEST_F(MainMenu, AlreadyVotedAnsweredYesChangesTheVote) {
    store_voted_booth();
    // y accepts the change, and 2 with Enter gives the new choice; n and Enter are taken before
    // the menu returns for q.
    ASSERT_TRUE(loop("v1\ry2\rn\rq"));
    // The whole file is compared, so the caller's line must be replaced and not joined by a second
    // one.
    EXPECT_EQ(read_file("Meetingb.vtd"), "2Night Owl\r\n");
    EXPECT_STREQ(data_filename, "");
}

TEST_F(MainMenu, QuitEndsTheLoopAtOnce) {
    ASSERT_TRUE(loop("Q"));
    // The loop has already returned here, so the test draws the farewell screen itself.
    farewell_screen();
    EXPECT_EQ(row(6), "                    Now returning to The Rusty Anchor");
    EXPECT_EQ(row(8), "                    Pollwick! is a free voting booth door.");
    // One row can hold several colours, so the checks below look each part up by its text.
    EXPECT_EQ(colour_of("Now returning to"), 0x0D);
    EXPECT_EQ(colour_of("The Rusty Anchor"), 0x0F);
    EXPECT_EQ(colour_of("Pollwick!"), 0x09);
    EXPECT_EQ(colour_of("is a free"), 0x0D);
}

} // namespace
} // namespace booth_test
