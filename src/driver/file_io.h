// Reading and writing file descriptors whole, across interrupted calls, and
// a descriptor that closes itself.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace varnex {

// read(2) that retries when a signal interrupts it.
ssize_t read_some(int fd, char* to, std::size_t n);

// Writes all n bytes. False on failure, with errno set (ENOSPC when the
// system takes nothing more without saying why).
bool write_all(int fd, const char* from, std::size_t n);

// A descriptor that is closed when it goes, unless it was closed before;
// moving it hands it on. Closed so on the way out of a failed step, the file
// is dropped, and what its closing says does not matter.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    int get() const { return fd_; }
    // Closes it now, and returns what closing says.
    int close();

private:
    int fd_ = -1;
};

}  // namespace varnex
