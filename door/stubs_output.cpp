// STUB: output and colour, attributes, local emulator. To be replaced.
#include "door/door.h"

// Output placeholders that draw and send nothing: text and colour calls discard their arguments,
// and the colour getters answer a fixed 7 on 0.
int crow = 1, ccol = 1;
void OrbPutch(int) {}
void OrbPuts(const char*) {}
int OrbPrintf(const char*, ...) { return 0; }
void OrbSetColor(int, int) {}
int OrbGetForeground() { return 7; }
int OrbGetBackground() { return 0; }
void OrbClrScr() {}
void OrbGotoXY(int, int) {}
void OrbBeepRemote() {}
char* ibmtoansi(int, char* out) { out[0] = 0; return out; }
int SetTextAttribute(int a, int) { return a; }
int bindigit(int) { return 0; }
char* StrChar(char* s, int) { return s; }
void LocalPutch(int) {}
void LocalPuts(const char*) {}
void LocalSetColor(int, int) {}
// Consumes nothing: p comes back unchanged, with *v set to 0.
int ParseNumber(int p, int* v) { *v = 0; return p; }
