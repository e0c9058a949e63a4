#pragma once
// A shared library loaded at run time, for what only some sessions need:
// the others never map it, and their start is that much shorter.
#include <string>

namespace host {

class SharedLibrary {
  public:
    // Loaded with every name bound now, kept to this process.
    explicit SharedLibrary(const char* name);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }

    // The function or variable of that name into slot; false when absent.
    template <typename T> bool find(const char* name, T& slot) {
        slot = reinterpret_cast<T>(address_of(name));
        return slot != nullptr;
    }

    // Never closed from here on: what was found stays valid to the end.
    void keep() { kept_ = true; }

    // Why the library or the last name asked for is missing, for a
    // message: "libx.so.1: cannot open shared object file: ...".
    const std::string& problem() const { return problem_; }

  private:
    void* address_of(const char* name);

    std::string name_;
    void* handle_ = nullptr;
    bool kept_ = false;
    std::string problem_;
};

} // namespace host
