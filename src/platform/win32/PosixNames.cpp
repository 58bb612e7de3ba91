/*
 * Forwards each POSIX name to one Windows call, passing _commit's result back.
 */
#include "platform/win32/PosixNames.h"

#include <io.h>
#include <windows.h>

extern "C" int fsync(int fd)
{
    return _commit(fd);
}

extern "C" void explicit_bzero(void* bytes, std::size_t size)
{
    SecureZeroMemory(bytes, size);
}
