// Making a temporary folder, and the count of open handles, on Windows: a stream
// the readers leave open shows as a kernel handle still held.
#include "Fixtures.h"

#include <stdexcept>
#include <windows.h>

TempDir::TempDir()
{
    char base[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(sizeof base, base);
    if (length == 0 || length > MAX_PATH) {
        throw std::runtime_error("no temporary folder");
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string path = std::string(base) + "mosaira-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(GetTickCount() + attempt);
        if (CreateDirectoryA(path.c_str(), nullptr)) {
            path_ = path;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

int OpenDescriptorCount()
{
    DWORD count = 0;
    if (!GetProcessHandleCount(GetCurrentProcess(), &count)) {
        throw std::runtime_error("cannot count the process's handles");
    }
    return static_cast<int>(count);
}
