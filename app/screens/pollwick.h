#pragma once
// The voting application: entry point, main menu and farewell.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/screens/features.h"

// The program's name, version line and session log, as the door shows them.
void declare_application();
int pollwick_main(int argc, char** argv);

// Shows the menu, takes one key and returns its action code.
std::int16_t menu();
// Runs the menu until the caller quits.
void menu_loop();
void farewell_screen();

// The menu's letters that features offer, in the menu's order.
std::string menu_letters(const features::Features& features);
// The menu's letters a screen file shows as (X) or [X] in either case, its
// escape sequences aside; in the menu's order.
std::string menu_letters_shown(std::string_view screen);
