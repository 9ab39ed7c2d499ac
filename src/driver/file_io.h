// Reading and writing file descriptors whole, across interrupted calls.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace varnex {

// read(2) that retries when a signal interrupts it.
ssize_t read_some(int fd, char* to, std::size_t n);

// Writes all n bytes. False on failure, with errno set (ENOSPC when the
// system takes nothing more without saying why).
bool write_all(int fd, const char* from, std::size_t n);

}  // namespace varnex
