// STUB: chat and the sysop's shell. To be replaced.
#include "door/door.h"

void ChatMode() {}
// Placeholder until the sysop-shell work lands.
void DropToDOS() {}
