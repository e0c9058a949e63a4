#include "app/pollwick.h"

int pollwick_main(int, char**) { return 0; }
