#pragma once
// The voting application: entry point, main menu and farewell.
#include <cstdint>

int pollwick_main(int argc, char** argv);

// Shows the menu, takes one key and returns its action code.
std::int16_t menu();
// Runs the menu until the caller quits.
void menu_loop();
void farewell_screen();
