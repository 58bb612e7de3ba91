// Two POSIX calls the shell makes that the MinGW runtime lacks, given to
// the shell's Windows build by the compiler (-include): fsync and
// explicit_bzero.
#pragma once

#include <cstddef>

extern "C" {
int fsync(int fd);
void explicit_bzero(void* bytes, std::size_t size);
}
