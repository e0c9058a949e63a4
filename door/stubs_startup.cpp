// STUB: start-up, configuration, line reader. To be replaced.
#include "door/door.h"

char gfilename[256];
char gline[256];
FilePtr gfile;
void OrbInitialize(int, char**) {}
void ReadConfig() {}
void DoorExit() {}
char* ReadLine(std::FILE*, char*, int) { return nullptr; }
char* NextLine() { return gline; }
int FileExists(const char*) { return 0; }
std::int32_t door_number(const char*) { return 0; }
