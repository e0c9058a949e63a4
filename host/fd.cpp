#include "host/fd.h"

namespace host {

bool write_all(int fd, std::string_view bytes) {
    return write_all_through(
        [fd](std::string_view rest) { return ::write(fd, rest.data(), rest.size()); }, bytes);
}

} // namespace host
