/*
 * Opens a library on construction and looks names up in it, keeping the reason for a failure as
 * text.
 */
#include "host/shared_library.h"

#include <dlfcn.h>

namespace host {

SharedLibrary::SharedLibrary(const char* name)
    : name_(name), handle_(::dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
        // dlerror may return null, which a std::string cannot take.
        const char* why = ::dlerror();
        problem_ = why != nullptr ? why : name_ + ": cannot be loaded";
    }
}

SharedLibrary::~SharedLibrary() {
    if (handle_ != nullptr && !kept_) ::dlclose(handle_);
}

void* SharedLibrary::address_of(const char* name) {
    if (handle_ == nullptr) return nullptr;
    void* address = ::dlsym(handle_, name);
    // A later successful lookup leaves this text standing.
    if (address == nullptr) problem_ = name_ + ": no " + name + " in it";
    return address;
}

} // namespace host
