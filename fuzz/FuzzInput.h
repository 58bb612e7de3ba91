// The fuzzers hand each input to a reader as a file: an in-memory file whose
// /proc/self/fd path goes through the same open as a photo's path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

inline const char* FuzzInputPath(const std::uint8_t* data, std::size_t size)
{
    static int fd = -1;
    static char path[64];
    if (fd < 0) {
        fd = memfd_create("mosaira-fuzz", MFD_CLOEXEC);
        if (fd < 0) {
            std::abort();
        }
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    }
    if (ftruncate(fd, 0) != 0 || (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) {
        std::abort();
    }
    return path;
}
