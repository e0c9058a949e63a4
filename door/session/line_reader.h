#pragma once
// The reader state of the text files (configuration, drop files) and the
// line reader over it.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "host/fd.h"

using host::FilePtr;

extern char gfilename[256];
extern char gline[256];
extern FilePtr gfile;

// The next line, at most size - 1 bytes of it: a longer line is read to its
// end and the rest dropped, so it never reads as the lines after it.
char* ReadLine(std::FILE* stream, char* buffer, int size);
char* NextLine();
int FileExists(const char* name);

namespace door {
// What the last ReadLine saw of its line that the buffer cannot tell.
struct LineFacts {
    std::size_t length = 0; // bytes of the line, the dropped ones included
    bool cut = false;       // longer than the buffer held
    bool nul = false;       // a NUL byte among them
    bool lone_cr = false;   // a carriage return that does not end the line
};
const LineFacts& last_line_facts();
} // namespace door

// Number rule of the command line and the text files.
std::int32_t door_number(const char* text);
