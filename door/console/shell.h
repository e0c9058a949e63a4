#pragma once
// The sysop's shell, used by Alt+D in the door and by a watcher's process.

// Alt+D: the sysop's shell, with the screen saved and repainted around it.
void DropToDOS();

namespace door {

// Runs $SHELL (or /bin/sh) on the installed console's terminal, or on
// /dev/null without one, with no other descriptor open, and waits for it.
void run_sysop_shell();

} // namespace door
