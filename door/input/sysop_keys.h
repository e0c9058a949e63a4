#pragma once
// The sysop's function keys at the local keyboard.

// The next local key, or 0 when it was one of the sysop's and acted.
int SysopKey();
