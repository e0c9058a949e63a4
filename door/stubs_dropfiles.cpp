// STUB: drop-file readers. To be replaced.
#include "door/door.h"

void ReadDoorSys() {}
void ReadPCBoard() {}
void ReadSFDoors() {}
void ReadDorInfo() {}
void ReadCallInfo() {}
void ReadTriBBS() {}
void ReadChainTxt() {}
