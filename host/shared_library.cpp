#include "host/shared_library.h"

#include <dlfcn.h>

namespace host {

SharedLibrary::SharedLibrary(const char* name) : handle_(::dlopen(name, RTLD_NOW | RTLD_LOCAL)) {}

SharedLibrary::~SharedLibrary() {
    if (handle_ != nullptr && !kept_) ::dlclose(handle_);
}

void* SharedLibrary::address_of(const char* name) const {
    return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
}

} // namespace host
