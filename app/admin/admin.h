#pragma once
// `pollwick booths`: the sysop's booth administration from the shell. Every
// command takes the locks the nodes take, so it is safe while callers vote.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/booths/files.h"
#include "app/report/report.h"

namespace admin {

// What every command works with.
struct Context {
    report::View view; // the sysop's view, with the configuration's default
    std::optional<report::Configuration> config;
    booths::Caller sysop; // whose change the logs say it is
    bool yes = false;     // delete without asking
    bool utf8 = true;     // the terminal's character set
};

// A booth as its number names it now.
struct Target {
    int number = 0;
    booths::IndexRecord record;
};

// The booth the word names, or nullopt after saying why on standard error
// (status then 2 for a word that is no number, 1 for no such booth).
std::optional<Target> find_booth(std::string_view word, int& status);

// "pollwick booths: booth 3 (Meeting place): what" on standard error; 1.
int failed(const Target& target, std::string_view what);
// The words for a failed booth operation's code, with errno's where it has any.
std::string code_words(booths::Code code, int error);
// One line in the session log, as the sysop's.
void log_change(const Context& context, std::string_view what);
// Booth text for the sysop's terminal.
std::string for_terminal(const Context& context, std::string_view cp437);

int close_booth(Context& context, std::span<char* const> words);
int reopen_booth(Context& context, std::span<char* const> words);
int set_closing_day(Context& context, std::span<char* const> words);
int delete_booth(Context& context, std::span<char* const> words);
int import_booths(Context& context, std::span<char* const> words);
int approve(Context& context, std::span<char* const> words); // app/admin/approve.cpp

// `pollwick booths [--config FILE] [--yes] [DIR] COMMAND ...`; args are the
// words after "booths". 0; 1 when an operation failed; 2 on a bad command line.
int run(int argc, char** argv);

} // namespace admin
