// Booths through the whole door: sessions one after another in one directory,
// as callers on several nodes share it, each driven from the menu.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/scratch.h"
#include "support/scripted_terminal.h"

namespace {

using testing_support::ExitStatus;
using testing_support::Key;
using testing_support::ScratchDirectory;
using testing_support::ScriptedTerminal;

// Waiting for the whole prompt, down to its trailing blank, ensures that the menu has been drawn
// before a key is sent. The letters are those of a configuration without optional settings, which
// can add further keys.
const char* const menu_prompt = "Your Choice (V C R L D N A Q): ";

// The date as the door writes it: month/day/year without leading zeros.
std::string today() {
    // Uses local time, as the date on the booth's screen is compared with it. tm_mon counts from 0
    // and tm_year from 1900, hence the two additions.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return std::to_string(local.tm_mon + 1) + "/" + std::to_string(local.tm_mday) + "/" +
           std::to_string(local.tm_year + 1900);
}

class BoothFlow : public ::testing::Test {
  protected:
    void SetUp() override {
        // The first two lines can be fillers because the sessions start with LOCAL and ask for the
        // name at the keyboard. The fourth line names the sysop, and the last session logs on
        // under that name to gain the right to delete.
        dir.write("door.cfg", "not used\n/nowhere\nThe Rusty Anchor\nMara Quill\n0\n");
    }

    std::string file(const char* name) const {
        // Binary mode keeps the CR LF pairs that the comparisons spell out. A missing file reads
        // as an empty string, so absence is checked with exists instead.
        std::ifstream in(dir / name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    bool exists(const char* name) const { return std::filesystem::exists(dir / name); }

    // One session: logs on as name, up to the menu's prompt.
    void log_on(ScriptedTerminal& sysop, const char* name) {
        testing_support::TerminalOptions options;
        options.directory = dir.path();
        ASSERT_TRUE(sysop.start({POLLWICK_BINARY, "door.cfg", "LOCAL"}, options));
        ASSERT_TRUE(sysop.wait_for_text("Please enter your name: "));
        sysop.send(name);
        sysop.press(Key::enter);
        ASSERT_TRUE(sysop.wait_for_text(menu_prompt));
    }
    // For prompts that read a whole line; menu keys and Y/N questions take a single key and are
    // sent without Enter.
    static void line(ScriptedTerminal& sysop, const char* text) {
        sysop.send(text);
        sysop.press(Key::enter);
    }
    // Enter at the menu's pause, then Q.
    static void back_and_quit(ScriptedTerminal& sysop) {
        ASSERT_TRUE(sysop.wait_for_text("Press enter to continue.")) << sysop.screen_dump();
        sysop.press(Key::enter);
        ASSERT_TRUE(sysop.wait_for_text(menu_prompt));
        sysop.send("q");
        // Waiting for the exit also means that the session has finished with its files before the
        // test reads them.
        EXPECT_EQ(sysop.wait_for_exit(), ExitStatus::exited_with(0)) << sysop.screen_dump();
    }

    // Each test gets its own directory, and the sessions within one test share it, so that each
    // finds what the previous one stored.
    ScratchDirectory dir;
};

TEST_F(BoothFlow, CreateVoteWalkAndDeleteAcrossSessions) {
    {
        SCOPED_TRACE("the author creates the booth and votes on it at once");
        // Each terminal lives in its own block and is gone before the next session starts.
        ScriptedTerminal sysop;
        log_on(sysop, "Night Owl");
        sysop.send("c");
        ASSERT_TRUE(sysop.wait_for_text("Enter a brief description of the booth: "));
        // This text also decides the file names: its first eight characters give Bestbpiz, the
        // base of the files checked below.
        line(sysop, "Best pizza in town");
        ASSERT_TRUE(sysop.wait_for_text("Press enter alone to abort."));
        line(sysop, "Where is the best pizza?");
        ASSERT_TRUE(sysop.wait_for_text("Choice #1: "));
        line(sysop, "Luigi's");
        ASSERT_TRUE(sysop.wait_for_text("Choice #2: "));
        line(sysop, "Tony's");
        ASSERT_TRUE(sysop.wait_for_text("Choice #3: "));
        // An empty answer ends the list of choices, leaving two.
        sysop.press(Key::enter);
        ASSERT_TRUE(sysop.wait_for_text("add their own choice? (Y/N): "));
        sysop.send("n");
        ASSERT_TRUE(sysop.wait_for_text("remain anonymous? (Y/N): "));
        sysop.send("n");
        ASSERT_TRUE(sysop.wait_for_text("Save this booth? (Y/N): "));
        sysop.send("y");
        ASSERT_TRUE(sysop.wait_for_text("Would you like to vote on this booth now? (Y/N)"));
        sysop.send("y");
        ASSERT_TRUE(sysop.wait_for_text("Cast your vote, or 0 to abort: "));
        // The date and author shown here come from the booth just saved, not from anything typed
        // at these prompts.
        EXPECT_EQ(sysop.screen_row_trimmed(1), "Booth created on " + today() + " by Night Owl.");
        line(sysop, "1");
        ASSERT_TRUE(sysop.wait_for_text("view the results now? (Y/N)"));
        sysop.send("y");
        // One vote out of one; the choice without votes is still listed, at 0%.
        ASSERT_TRUE(sysop.wait_for_text("100%    Luigi's")) << sysop.screen_dump();
        EXPECT_TRUE(sysop.wait_for_text("0%      Tony's"));
        back_and_quit(sysop);
    }
    EXPECT_EQ(file("booths.dat"), "Best pizza in town\r\nBestbpiz.dat\r\n");
    // Choice number and voter name, written together as one record.
    EXPECT_EQ(file("Bestbpiz.vtd"), "1Night Owl\r\n");

    {
        SCOPED_TRACE("another caller walks the unvoted booths and may not delete");
        ScriptedTerminal sysop;
        log_on(sysop, "Ada Lovelace");
        sysop.send("n");
        // The walk offers booths on which this caller has no vote yet; the author's vote does not
        // hide the booth from others.
        ASSERT_TRUE(sysop.wait_for_text("Vote on this booth? (Yes/No/Abort)"));
        EXPECT_EQ(sysop.screen_row_trimmed(1), "Best pizza in town");
        sysop.send("y");
        ASSERT_TRUE(sysop.wait_for_text("Cast your vote, or 0 to abort: "));
        line(sysop, "2");
        ASSERT_TRUE(sysop.wait_for_text("view the results now? (Y/N)"));
        sysop.send("y");
        // Two votes now, one for each choice.
        ASSERT_TRUE(sysop.wait_for_text("50%     Tony's")) << sysop.screen_dump();
        sysop.press(Key::enter); // the walk's own pause
        // With the single booth voted on, the walk has nothing further to offer and returns to the
        // menu.
        ASSERT_TRUE(sysop.wait_for_text("All available booths have been voted on."));
        sysop.press(Key::enter); // the menu's pause
        ASSERT_TRUE(sysop.wait_for_text(menu_prompt));
        sysop.send("d");
        ASSERT_TRUE(sysop.wait_for_text("Please enter you choice (0 to abort): "));
        EXPECT_EQ(sysop.screen_row_trimmed(2), "1       Best pizza in town");
        line(sysop, "1");
        // The refusal comes after the booth is picked: the list itself is open to callers who may
        // not delete.
        ASSERT_TRUE(sysop.wait_for_text("You are not the author of this booth."));
        back_and_quit(sysop);
    }
    // The second vote is appended, and the refused deletion has left the file alone.
    EXPECT_EQ(file("Bestbpiz.vtd"), "1Night Owl\r\n2Ada Lovelace\r\n");

    {
        SCOPED_TRACE("the sysop deletes it");
        ScriptedTerminal sysop;
        log_on(sysop, "Mara Quill");
        sysop.send("d");
        ASSERT_TRUE(sysop.wait_for_text("Please enter you choice (0 to abort): "));
        line(sysop, "1");
        // The sysop is let through although someone else created the booth.
        ASSERT_TRUE(sysop.wait_for_text("Deleting..."));
        ASSERT_TRUE(sysop.wait_for_text("Press enter to continue."));
        sysop.press(Key::enter);
        ASSERT_TRUE(sysop.wait_for_text(menu_prompt));
        // Listing afterwards shows that the menu copes with an index that no longer exists.
        sysop.send("l");
        ASSERT_TRUE(sysop.wait_for_text("No booths created yet."));
        back_and_quit(sysop);
    }
    // Deleting the only booth takes the index with it, along with the definition and the votes.
    EXPECT_FALSE(exists("booths.dat"));
    EXPECT_FALSE(exists("Bestbpiz.dat"));
    EXPECT_FALSE(exists("Bestbpiz.vtd"));
}

} // namespace
