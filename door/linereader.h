#pragma once
// The reader state of the text files (configuration, drop files) and the
// line reader over it.
#include <cstdint>
#include <cstdio>

#include "host/fd.h"

using host::FilePtr;

extern char gfilename[256];
extern char gline[256];
extern FilePtr gfile;

char* ReadLine(std::FILE* stream, char* buffer, int size);
char* NextLine();
int FileExists(const char* name);

// Number rule of the command line and the text files.
std::int32_t door_number(const char* text);
