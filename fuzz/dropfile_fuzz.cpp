// The drop-file readers over any file. A reader ends the program when its
// file is short, so an input is only handed to it when the line reader finds
// every line it reads; shorter inputs still go through the line reader.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "door/orb.h"
#include "door/session/drop_files.h"
#include "door/session/line_reader.h"
#include "fuzz_support.h"

namespace {

struct Reader {
    const char* name;
    void (*read)();
    int lines; // the last line the reader reads; 0: a binary file
};

// Kept in step with the readers' line tables: a reader that reads further
// than its entry says ends the program, which stops the fuzzer loudly.
constexpr std::array<Reader, 8> readers{{
    {"DOOR.SYS", ReadDoorSys, 36},
    {"DORINFO1.DEF", ReadDorInfo, 12},
    {"CALLINFO.BBS", ReadCallInfo, 35},
    {"SFDOORS.DAT", ReadSFDoors, 24},
    {"CHAIN.TXT", ReadChainTxt, 21},
    {"TRIBBS.SYS", ReadTriBBS, 19},
    {"DOOR32.SYS", ReadDoor32Sys, 11},
    {"PCBOARD.SYS", ReadPCBoard, 0},
}};
constexpr std::size_t pcboard_size = 128;
constexpr std::size_t users_size = 400;

const fuzz::ScratchDirectory& scratch() {
    static const fuzz::ScratchDirectory directory;
    return directory;
}

int lines_in(const std::string& path) {
    FilePtr file(std::fopen(path.c_str(), "r"));
    FUZZ_CHECK(file != nullptr);
    std::array<char, sizeof gline> line{};
    int count = 0;
    while (ReadLine(file.get(), line.data(), static_cast<int>(line.size()))) ++count;
    return count;
}

std::string lower_case(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

template <std::size_t N> bool terminated(const char (&field)[N]) {
    return std::memchr(field, '\0', N) != nullptr;
}

void reset_record() {
    for (char* field : {OrbUserName, OrbCityState, OrbPhoneNumber, OrbAlias}) field[0] = '\0';
    OrbErrorCorrecting = 0;
    std::snprintf(doorfilepath, sizeof doorfilepath, "%s/", scratch().path().c_str());
}

bool has_control(const char* text) {
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) < 0x20 || *text == 0x7F) return true;
    return false;
}

void check_record() {
    // A name that could pass for another caller's is always refused.
    FUZZ_CHECK(door::caller_name_problem().has_value() || !has_control(OrbUserName));
    FUZZ_CHECK(terminated(OrbUserName) && terminated(OrbCityState));
    FUZZ_CHECK(terminated(OrbPhoneNumber) && terminated(OrbAlias));
    FUZZ_CHECK(terminated(gfilename) && terminated(gline));
    FUZZ_CHECK(gfile == nullptr);
    FUZZ_CHECK(OrbErrorCorrecting == 0 || OrbErrorCorrecting == 1);
    FUZZ_CHECK(OrbAnsiColor == 0 || OrbAnsiColor == 1);
}

void read_text(const Reader& reader, std::string_view bytes, bool lower) {
    const std::string path = scratch().file(lower ? lower_case(reader.name) : reader.name);
    fuzz::write_file(path, bytes);
    if (lines_in(path) < reader.lines) return;
    OrbAnsiColor = 1;
    reader.read();
    check_record();
    if (reader.read == ReadDoor32Sys) FUZZ_CHECK(door::door32_transport().has_value());
}

void read_binary(const Reader& reader, std::string_view bytes, bool lower) {
    if (bytes.size() < pcboard_size + users_size) return;
    fuzz::write_file(scratch().file(lower ? "pcboard.sys" : reader.name),
                     bytes.substr(0, pcboard_size));
    fuzz::write_file(scratch().file(lower ? "users" : "USERS"), bytes.substr(pcboard_size));
    reader.read();
    check_record();
    FUZZ_CHECK(std::strcmp(OrbAlias, OrbUserName) == 0);
}

} // namespace

// Byte 0 chooses the reader, byte 1 bit 0 a lower-case file name; the rest
// is the file (PCBOARD.SYS's 128 bytes, then USERS).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::fake_clock();
    if (size < 2) return 0;
    const Reader& reader = readers[data[0] % readers.size()];
    const bool lower = (data[1] & 1) != 0;
    const std::string_view bytes = fuzz::as_text({data + 2, size - 2});
    scratch().clear();
    reset_record();
    if (reader.lines == 0)
        read_binary(reader, bytes, lower);
    else
        read_text(reader, bytes, lower);
    return 0;
}
