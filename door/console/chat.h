#pragma once
// Chat between the sysop and the caller.

void ChatMode();
