// The text-file reader of the door session: configuration and drop files
// are read in DOS text mode (CR dropped, Ctrl-Z ends the file) whatever
// line ends the BBS wrote them with.
#include "door/linereader.h"

#include <sys/stat.h>

#include "door/startup.h"

char gfilename[256];
char gline[256];
FilePtr gfile;

namespace {

constexpr int ctrl_z = 0x1A;

// The next byte that text mode lets through: CR vanishes, and a Ctrl-Z is
// put back so that every later read sees the end of the file too.
int text_getc(std::FILE* stream) {
    int c = 0;
    do {
        c = std::getc(stream);
    } while (c == '\r');
    if (c == ctrl_z) {
        std::ungetc(c, stream);
        return EOF;
    }
    return c;
}

// A line that filled the buffer exactly up to its line feed is whole: the
// line feed is taken so it does not read as an extra empty line after it.
void take_line_feed_if_next(std::FILE* stream) {
    int c = text_getc(stream);
    if (c != '\n' && c != EOF) std::ungetc(c, stream);
}

constexpr bool is_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

constexpr bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

} // namespace

char* ReadLine(std::FILE* stream, char* buffer, int size) {
    if (!stream || size < 1 || std::feof(stream)) return nullptr;
    int stored = 0;
    bool line_feed = false;
    while (stored < size - 1) {
        int c = text_getc(stream);
        if (c == EOF) break;
        buffer[stored++] = static_cast<char>(c);
        if (c == '\n') {
            line_feed = true;
            break;
        }
    }
    buffer[stored] = '\0';
    if (stored == 0) return nullptr;
    if (line_feed)
        buffer[stored - 1] = '\0';
    else if (stored == size - 1)
        take_line_feed_if_next(stream);
    return buffer;
}

char* NextLine() {
    if (!ReadLine(gfile.get(), gline, sizeof gline))
        door::startup_failure("\xFE Error reading file: %s!\n\a\a", gfilename);
    return gline;
}

int FileExists(const char* name) {
    struct stat status {};
    return ::stat(name, &status) == 0 ? 1 : 0;
}

// Wraps around like the 32-bit long it stands for; unsigned arithmetic keeps
// the overflow defined.
std::int32_t door_number(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (is_space(*p)) ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    std::uint32_t value = 0;
    for (; is_digit(*p); ++p) value = value * 10u + (*p - '0');
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}
