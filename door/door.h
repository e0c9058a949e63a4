#pragma once
// Every private header of the library at once, for the files that use many
// of them; each declares what its own source file defines.
#include "door/chat.h"
#include "door/comm.h"
#include "door/dropfiles.h"
#include "door/emulator.h"
#include "door/linereader.h"
#include "door/orb.h"
#include "door/output.h"
#include "door/session.h"
#include "door/shell.h"
#include "door/startup.h"
#include "door/statusline.h"
#include "door/sysopkeys.h"
#include "door/wait.h"
