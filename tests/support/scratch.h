#pragma once
// A scratch directory for one test (or one fuzz run), removed with
// everything in it; the working directory moved into one for a while; whole
// files read and written. Header-only and free of GoogleTest, so fuzz
// targets and benchmarks use it too.
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace testing_support {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// False when the file could not be written whole.
inline bool write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

class ScratchDirectory {
  public:
    // Under the system's temporary directory; path() is empty if that failed.
    ScratchDirectory() { make(std::filesystem::temp_directory_path().string()); }
    ~ScratchDirectory() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // In memory where /dev/shm allows, for runs that write and sync a lot.
    struct InMemory {};
    explicit ScratchDirectory(InMemory) {
        const std::array<const char*, 3> roots{"/dev/shm", std::getenv("TMPDIR"), "/tmp"};
        for (const char* root : roots)
            if (root != nullptr && path_.empty()) make(root);
    }

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }
    void write(std::string_view name, std::string_view bytes) const {
        write_file(*this / name, bytes);
    }
    std::string read(std::string_view name) const { return read_file(*this / name); }
    // Empties the directory, for the next run.
    void clear() const {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
            std::filesystem::remove_all(entry.path(), ignored);
    }

  private:
    void make(const std::string& root) {
        std::string pattern = root + "/pollwick-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }

    std::string path_;
};

// The working directory is path while this lives, and what it was after.
class WorkingDirectory {
  public:
    explicit WorkingDirectory(const std::string& path) : home_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(home_, ignored);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  private:
    std::filesystem::path home_;
};

} // namespace testing_support
