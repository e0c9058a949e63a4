#pragma once
// The voting application: menu and booth operations.
int pollwick_main(int argc, char** argv);
