#pragma once
// The private headers the tests, fuzz targets and benchmarks reach for
// most, at once. No file in door/ includes this: each includes its own
// header, then the header of everything else it uses.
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
