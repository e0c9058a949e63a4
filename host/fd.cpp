/*
 * Repeats write_once on what is left, since one write may take only part.
 */
#include "host/fd.h"

namespace host {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = write_once(fd, bytes);
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

} // namespace host
