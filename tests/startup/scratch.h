#pragma once
// A scratch directory for one test, removed with everything in it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace startup_test {

class ScratchDirectory {
  public:
    ScratchDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pollwick-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }
    void write(std::string_view name, std::string_view bytes) const {
        std::ofstream(*this / name, std::ios::binary) << bytes;
    }

  private:
    std::string path_;
};

// A DOOR.SYS of a local caller, so that the reader of the GAP keyword has a
// complete file whatever it checks.
inline std::string local_door_sys() {
    std::string text = "COM0:\r\n0\r\n8\r\n1\r\n";
    for (int line = 5; line <= 36; ++line)
        text += line == 10 ? "Dee Caller\r\n" : line == 20 ? "GR\r\n" : "0\r\n";
    return text;
}

} // namespace startup_test
