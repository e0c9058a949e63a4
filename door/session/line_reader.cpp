// The text-file reader of the door session: configuration and drop files
// are read in DOS text mode (CR dropped, Ctrl-Z ends the file) whatever
// line ends the BBS wrote them with.
#include "door/session/line_reader.h"

#include <sys/stat.h>

#include "door/session/startup_message.h"
#include "host/text.h"

char gfilename[256];
char gline[256];
FilePtr gfile;

namespace {

constexpr int ctrl_z = 0x1A;

door::LineFacts facts;

// The next byte that text mode lets through: CR vanishes, and a Ctrl-Z is
// put back so that every later read sees the end of the file too. A CR not
// followed by a line feed, the end or another CR is noted: text mode would
// silently join the text around it.
int text_getc(std::FILE* stream) {
    int c = std::getc(stream);
    bool carriage_return = false;
    for (; c == '\r'; c = std::getc(stream)) carriage_return = true;
    if (c == ctrl_z) {
        std::ungetc(c, stream);
        return EOF;
    }
    if (carriage_return && c != '\n' && c != EOF) facts.lone_cr = true;
    return c;
}

} // namespace

// The BBS may store a field longer than the buffer: its excess is read and
// dropped here, since carrying it into the next line would shift every
// later field (a city's tail read as the security level).
char* ReadLine(std::FILE* stream, char* buffer, int size) {
    facts = {};
    if (!stream || size < 1 || std::feof(stream)) return nullptr;
    const auto room = static_cast<std::size_t>(size - 1);
    std::size_t stored = 0;
    bool any = false;
    for (int c = text_getc(stream); c != EOF; c = text_getc(stream)) {
        any = true;
        if (c == '\n') break;
        if (c == '\0') facts.nul = true;
        ++facts.length;
        if (stored < room)
            buffer[stored++] = static_cast<char>(c);
        else
            facts.cut = true;
    }
    buffer[stored] = '\0';
    return any ? buffer : nullptr;
}

char* NextLine() {
    if (!ReadLine(gfile.get(), gline, sizeof gline))
        door::startup_failure("\xFE Error reading file: %s!\n\a\a", gfilename);
    return gline;
}

namespace door {
const LineFacts& last_line_facts() {
    return facts;
}
} // namespace door

int FileExists(const char* name) {
    struct stat status {};
    return ::stat(name, &status) == 0 ? 1 : 0;
}

// Wraps around like the 32-bit long it stands for; unsigned arithmetic keeps
// the overflow defined.
std::int32_t door_number(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (host::is_space(*p)) ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    std::uint32_t value = 0;
    for (; host::is_digit(*p); ++p) value = value * 10u + (*p - '0');
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}
