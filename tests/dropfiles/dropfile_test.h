#pragma once
// The session record as the drop-file readers leave it, the sample drop
// files, and a way to watch a reader end the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "door/orb.h"
#include "door/session/line_reader.h"
#include "support/scratch.h"

namespace dropfile_test {

using testing_support::ScratchDirectory;

// The fields a reader may write, compared all at once so that a stray write
// shows as well as a missing one.
struct Record {
    std::string user{}, city{}, phone{}, alias{};
    int ansi = 1, security = 0, minutes = 60, node = 1, error_correcting = 0, port = 0;
    long baud = 0;
    bool operator==(const Record&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Record& r) {
    return out << "{user \"" << r.user << "\", city \"" << r.city << "\", phone \"" << r.phone
               << "\", alias \"" << r.alias << "\", ansi " << r.ansi << ", security " << r.security
               << ", minutes " << r.minutes << ", node " << r.node << ", error-correcting "
               << r.error_correcting << ", port " << r.port << ", baud " << r.baud << "}";
}

inline Record current_record() {
    return {OrbUserName,        OrbCityState,     OrbPhoneNumber, OrbAlias,
            OrbAnsiColor,       OrbSecurityLevel, OrbMinutesLeft, OrbNode,
            OrbErrorCorrecting, OrbSerialPort,    OrbBaudRate};
}

// Back to the values at program start, with the drop files looked for in directory.
inline void reset_record(const std::string& directory) {
    for (char* field : {OrbUserName, OrbCityState, OrbPhoneNumber, OrbAlias}) field[0] = '\0';
    OrbAnsiColor = 1;
    OrbSecurityLevel = 0;
    OrbMinutesLeft = 60;
    OrbNode = 1;
    OrbErrorCorrecting = 0;
    OrbSerialPort = 0;
    OrbBaudRate = 0;
    gfilename[0] = '\0';
    std::snprintf(doorfilepath, sizeof doorfilepath, "%s/", directory.c_str());
}

inline std::string fixture_path(const std::string& name) {
    const char* root = std::getenv("POLLWICK_FIXTURES");
    return (root ? std::string(root) : std::string(POLLWICK_SOURCE_DIR) + "/tests/fixtures") +
           "/dropfiles/" + name;
}

// A sample drop file's lines, without their line ends.
inline std::vector<std::string> fixture_lines(const std::string& name) {
    const std::string path = fixture_path(name);
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

inline std::string joined(const std::vector<std::string>& lines, const std::string& line_end) {
    std::string text;
    for (const std::string& line : lines) text += line + line_end;
    return text;
}

// Runs reader with standard output in capture; used inside a death test's child.
inline void run_capturing(void (*reader)(), const std::string& capture) {
    std::fflush(stdout);
    int fd = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::_Exit(99);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    reader();
}

inline std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// What reader prints on its way out; the test fails unless it exits with code 1.
inline std::string failure_output(void (*reader)(), const ScratchDirectory& scratch) {
    const std::string capture = scratch / "stdout";
    EXPECT_EXIT(run_capturing(reader, capture), ::testing::ExitedWithCode(1), "");
    return file_bytes(capture);
}

} // namespace dropfile_test
