/*
 * Wraps read(2) and write(2) so that EINTR is retried, and gives Descriptor its move, destructor
 * and close bodies; each path that gives up a descriptor sets fd_ to -1, so later closes skip it.
 */
#include "driver/file_io.h"

#include <unistd.h>

#include <cerrno>

namespace varnex {

ssize_t read_some(int fd, char* to, std::size_t n) {
    for (;;) {
        const ssize_t got = ::read(fd, to, n);
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool write_all(int fd, const char* from, std::size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(fd, from, n);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        // A zero-byte write with bytes left would otherwise loop forever, so it fails as ENOSPC.
        if (put == 0) {
            errno = ENOSPC;
            return false;
        }
        from += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        // Closes the descriptor it already holds before taking the other's, so that descriptor is
        // not leaked.
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

int Descriptor::close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
}

}  // namespace varnex
